#pragma once

// The client's side of the connectionless handshake: send "getchallenge",
// take the challenge, send "connect" and wait for "connected" or a reject,
// resending on a timer. `now` is passed in; the caller owns the socket.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/instant.hpp"
#include "net/crypto.hpp"

namespace varlo {

// A challenge the server handed out: its number becomes the connection id,
// its key is the server's half of the agreement.
struct HeldChallenge {
    uint32_t number = 0;
    Key32 server_key{};
};

// The client's side of the handshake while it is connecting.
struct ClientHandshake {
    uint32_t tries = 0;  // requests sent since the last "challenge" handled
    std::optional<Instant> last_try;
    std::optional<HeldChallenge> held_challenge;
};

inline constexpr uint32_t max_handshake_tries = 10;
inline constexpr std::chrono::milliseconds handshake_retry_interval{500};

struct HandshakeConnected {
    uint64_t client_number = 0;
    uint32_t connection_id = 0;
    SessionKeys keys;
};

struct HandshakeFailed {
    std::string reason;
};

// Nothing (keep waiting), the opened connection, or the end of the handshake.
using HandshakeOutcome = std::variant<std::monostate, HandshakeConnected, HandshakeFailed>;

// Handles one connectionless datagram from the server. Malformed and
// unexpected messages change nothing but what their rules say.
HandshakeOutcome handle_handshake_message(ClientHandshake& handshake, const KeyPair& own_keys,
                                          std::span<const uint8_t> datagram);

enum class HandshakeRequest {
    Wait,
    SendGetchallenge,
    SendConnect,
    GiveUp,  // the tenth request went unanswered: no_response_reason
};

// Once per poll after the reading: paces the requests and counts them.
HandshakeRequest handshake_request_step(ClientHandshake& handshake, Instant now);

}  // namespace varlo
