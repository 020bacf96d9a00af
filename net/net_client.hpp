#pragma once

// The client end of one connection to a game server: NetClient opens, runs
// the handshake, polls its socket into NetEvents and sends reliable messages,
// unreliable data and voice. No thread; the owner polls it once per frame and
// passes `now`.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "net/client_handshake.hpp"
#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "net/net_event.hpp"
#include "net/net_simulator.hpp"
#include "net/udp_socket.hpp"

namespace varlo {

// The reasons a client's connection ends once it was open.
inline constexpr std::string_view connection_timed_out_reason = "connection timed out";
std::string server_ended_reason(std::string_view reason);

// Where a client connection stands.
struct NetConnecting {
    ClientHandshake handshake;
};
struct NetConnected {
    uint64_t client_number = 0;
    Connection connection;
};
struct NetFailed {};  // final; the reason was reported once as an event
using NetState = std::variant<NetConnecting, NetConnected, NetFailed>;

// The client end of one connection to a game server. It has no thread and
// never blocks (apart from the name lookup in open): the owner polls it once
// per frame and calls its send operations between polls. A failed or ended
// client is never reused; a new attempt opens a new one with a fresh KeyPair.
class NetClient {
public:
    // Resolves the address (":27950" added when it has no colon), binds a
    // non-blocking socket of the server's address family on a port the system
    // chooses, cleans the name and keeps the ticket only when it is all hex.
    // Nothing is sent: the first "getchallenge" leaves in the first poll.
    static Result<NetClient> open(std::string_view address, std::string_view player_name, std::string_view version,
                                  const KeyPair& keys, std::optional<std::string_view> ticket);

    // Sends due simulated datagrams, reads what the server sent, then runs
    // the handshake's request step or the connection's timers.
    std::vector<NetEvent> poll(Instant now);

    // Each does nothing unless connected. A reliable message over 994 bytes,
    // or one that would make more than 32768 bytes wait, is dropped silently.
    void send_reliable(std::span<const uint8_t> message, Instant now);
    void send_unreliable(std::span<const uint8_t> data, Instant now);
    void send_voice(std::span<const uint8_t> data, Instant now);

    // Ends the connection: when connected, one packet saying "left" goes
    // straight to the socket. No event is reported; the caller knows.
    void disconnect(Instant now);

    bool is_connected() const { return std::holds_alternative<NetConnected>(state_); }
    std::optional<uint64_t> client_number() const;
    // The open connection's round-trip time, losses and counters, for the
    // network displays; nothing unless connected.
    const Connection* connection() const;
    Connection* connection();

    const NetState& state() const { return state_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& ticket() const { return ticket_; }
    const SocketAddress& server() const { return server_; }
    const UdpSocket& socket() const { return socket_; }
    // The owner sets the testing loss and lag here every frame before polling.
    NetSimulator& simulator() { return simulator_; }

private:
    NetClient(std::string name, std::string version, NetSimulator simulator, std::optional<std::string> ticket,
              SocketAddress server, UdpSocket socket, const KeyPair& keys);

    // Whether the rest of this poll's datagrams are still worth reading.
    bool handle_datagram(std::span<const uint8_t> datagram, const SocketAddress& from, Instant now,
                         std::vector<NetEvent>& events);
    void handle_handshake_datagram(std::span<const uint8_t> datagram, Instant now, std::vector<NetEvent>& events);
    void handle_data_packet(std::span<const uint8_t> datagram, Instant now, std::vector<NetEvent>& events);
    void run_request_step(Instant now, std::vector<NetEvent>& events);
    void run_connection_timers(Instant now, std::vector<NetEvent>& events);
    void send_data_packet(PacketFlags flags, std::span<const uint8_t> unreliable, Instant now);
    // Seals a disconnect packet with the reason, sends it straight to the
    // socket and forgets the connection.
    void end_connection(std::string_view reason, Instant now);
    void fail(std::string reason, std::vector<NetEvent>& events);

    std::string name_;
    std::string version_;
    NetSimulator simulator_;
    std::optional<std::string> ticket_;
    NetState state_;
    SocketAddress server_;
    UdpSocket socket_;
    KeyPair keys_;
};

}  // namespace varlo
