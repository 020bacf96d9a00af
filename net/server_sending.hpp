#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "net/net_server.hpp"
#include "net/packet_header.hpp"
#include "net/shared_bytes.hpp"

namespace varlo {

// Everything the server sends to a connected client goes through these, and
// through the testing simulator. A free slot, or one past the table, gets
// nothing.

// Queues one reliable message and sends a packet at once. A message over 994
// bytes, or one that would make more than 32768 bytes wait, ends the client's
// connection with "too many unconfirmed messages" instead.
void send_reliable(NetServer& net, std::size_t slot, std::span<const uint8_t> message, Instant now);

// The same with bytes that the queues of other clients may hold too: a
// message for everyone is queued for each without a copy.
void send_reliable(NetServer& net, std::size_t slot, const SharedBytes& message, Instant now);

// Sends one packet with these flags and this unreliable part.
void send_unreliable(NetServer& net, std::size_t slot, PacketFlags flags, std::span<const uint8_t> data, Instant now);

// Tells the client why its connection ends (one packet, never repeated) and
// frees the slot at once. No event: the caller knows. The slot must be below
// the number of slots.
void disconnect_client(NetServer& net, std::size_t slot, std::string_view reason, Instant now);

// The Disconnected events of clients that sending itself had to end (a
// broken queueing limit, no sequence number left), so the host can forget
// them in the same update. What the host does not take, the next poll
// reports first.
std::vector<ServerEvent> take_send_events(NetServer& net);

// The lines of datagrams that sending refused since the last call: a packet
// longer than a client reads is never sent (its sequence number is spent,
// as for a lost packet), and the host logs why.
std::vector<std::string> take_send_log(NetServer& net);

// "datagram of {size} bytes for client {slot} not sent: longer than the 2048
// bytes a client reads".
std::string oversize_datagram_line(std::size_t slot, std::size_t size);

}  // namespace varlo
