#pragma once

// Sign-in tickets that the backend signs and a player hands to a server: their
// byte layout, the reading of their fields and check_ticket, the server's
// checks in order. The backend's key and the wall clock's reading come in as
// arguments.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "net/crypto.hpp"

namespace varlo {

// The bytes of a sign-in ticket, all integers little-endian: version 1,
// steam id (8), expiry in Unix seconds (8), the connection's X25519 key (32),
// a name (length byte and UTF-8), optionally a ban (end, 8; reason, length
// byte and UTF-8), bytes not read, then the backend's Ed25519 signature (64)
// over everything before it.
inline constexpr uint8_t ticket_version = 1;
inline constexpr std::size_t ticket_signature_size = ed25519_signature_size;
inline constexpr std::size_t ticket_name_offset = 50;
inline constexpr std::size_t shortest_ticket_size = ticket_name_offset + ticket_signature_size;  // 114

struct TicketBan {
    std::optional<uint64_t> ends;  // Unix seconds; none for a ban without end
    std::string reason;
    friend bool operator==(const TicketBan&, const TicketBan&) = default;
};

// A ticket's signed fields once they have been read.
struct SignInTicket {
    uint64_t steam_id = 0;
    uint64_t expiry = 0;  // valid up to and including this second
    Key32 connection_key{};
    std::string name;
    std::optional<TicketBan> ban;
};

// What the check gives the host.
struct TicketResult {
    bool signed_in = false;
    uint64_t steam_id = 0;         // only when signed in
    std::string name;              // only when signed in; replaces the name of the connect
    std::optional<TicketBan> ban;  // only when signed in
    std::string refusal;           // only when not signed in
};

inline constexpr std::string_view not_signed_in_refusal = "not signed in";
inline constexpr std::string_view backend_unreachable_refusal = "can't check sign-ins right now (backend unreachable)";
inline constexpr std::string_view not_a_ticket_refusal = "not a ticket";
inline constexpr std::string_view not_signed_by_backend_refusal = "ticket not signed by the varlo backend";
inline constexpr std::string_view ticket_expired_refusal = "sign-in ticket expired";
inline constexpr std::string_view other_connection_refusal = "ticket is for another connection";

// A length byte at `position`, then that many bytes of UTF-8 text; fails with
// "not a ticket" when either would reach past `bound` or the text is not UTF-8.
Result<std::pair<std::string, std::size_t>> read_ticket_text(std::span<const uint8_t> bytes, std::size_t bound,
                                                             std::size_t position);

// Whole seconds since 1970-01-01 00:00:00 UTC; 0 for a clock before that.
uint64_t unix_time_secs(std::chrono::system_clock::time_point wall_now);

// The ticket's hex text is read with decode_hex (net/crypto.hpp).

// Checks a ticket from a Connected event against the backend's Ed25519 key,
// in this order: present, key known, readable, signed (strict verification),
// fields readable, not expired (unless the clock reads before 1970), issued
// for this connection's key.
TicketResult check_ticket(const std::optional<std::string>& ticket, const Key32& client_key,
                          const std::optional<Key32>& backend_key, std::chrono::system_clock::time_point wall_now);

}  // namespace varlo
