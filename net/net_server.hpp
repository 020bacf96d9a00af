#pragma once

// The server end of the protocol: NetServer holds the socket, the connection
// slots, the pending challenges, the info string and the testing simulator;
// poll_server_socket turns waiting datagrams into ServerEvents. No thread; the
// main loop polls it and passes `now`.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "net/net_simulator.hpp"
#include "net/server_event.hpp"
#include "net/udp_socket.hpp"

namespace varlo {

// A whole-address order for the table of pending challenges.
struct SocketAddressOrder {
    bool operator()(const SocketAddress& a, const SocketAddress& b) const;
};

// One handed-out challenge; its secret key is wiped when the entry goes.
struct PendingChallenge {
    SocketAddress address;
    Instant created;         // not refreshed when the same address asks again
    uint32_t challenge = 0;  // at least 1; becomes the connection id
    KeyPair key_pair;
};

inline constexpr std::size_t max_pending_challenges = 1024;
inline constexpr std::chrono::seconds challenge_lifetime{5};
inline constexpr std::string_view default_player_name = "player";
// A "connect" that repeats the one a connection was made from (same address,
// challenge and key) this soon after is answered "connected" again: the
// first answer was lost, and the client is still waiting for it.
inline constexpr std::chrono::seconds repeated_connect_window{5};

// The server end of the protocol: one non-blocking socket for every client,
// a fixed table of connection slots (a slot's index is the client number),
// the challenges of clients still in the handshake, the info string for
// server queries and the testing simulator for outgoing data packets.
struct NetServer {
    std::vector<std::optional<Connection>> connections;
    std::string version;  // a "connect" must carry exactly this tag
    std::string info;     // the latest info string; empty until the host stores one
    NetSimulator simulator;
    UdpSocket socket;
    std::map<SocketAddress, PendingChallenge, SocketAddressOrder> pending_challenges;
    // Slots that sending had to end since the last poll, reported by the
    // host's next take_send_events or, failing that, the next poll.
    std::vector<ServerEvent> send_events;
    // Log lines of datagrams that sending refused, for the host to take.
    std::vector<std::string> send_log;
    // An empty list whose room the next poll fills, and the buffers of
    // handled events for the next packets to be opened into (see
    // reuse_event_list): a server polls about a thousand times a second.
    std::vector<ServerEvent> spare_events;
    std::vector<std::vector<uint8_t>> spare_buffers;
    // Datagrams the polls have taken from the socket, for the loop's figures.
    uint64_t datagrams_read = 0;

    std::size_t slot_count() const { return connections.size(); }
    bool is_occupied(std::size_t slot) const { return slot < connections.size() && connections[slot].has_value(); }
};

// Takes a bound socket and makes it non-blocking (on failure the socket is
// closed and the system's error returned); every slot starts free.
Result<NetServer> create_net_server(UdpSocket socket, std::size_t slot_count, std::string version, uint16_t bound_port);

// A server on the IPv4 any-address and the port (0: one the system picks),
// made non-blocking; the socket's error when either fails.
Result<NetServer> bind_server_socket(uint16_t port, std::size_t slot_count, std::string version);

// One pass: due simulated datagrams out, every waiting datagram read and
// answered or accepted, keepalives and time-outs, stale challenges removed.
std::vector<ServerEvent> poll_server_socket(NetServer& net, Instant now);

// Gives a handled poll's list back, emptied, so that the next poll fills the
// room it already has instead of growing a new list, and its events' bytes
// become the storage of the next packets opened.
void reuse_event_list(NetServer& net, std::vector<ServerEvent> handled);

// Byte 0 and the text, straight to the socket; a send error is ignored.
void send_connectionless(const DatagramSender& socket, const SocketAddress& address, std::string_view text);

}  // namespace varlo
