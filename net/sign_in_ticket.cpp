/*
 * Decodes a signed sign-in ticket and decides whether it admits the connection that presented it.
 * check_ticket splits the decoded bytes into a signed message and a trailing signature, and hands
 * the message to read_ticket_fields only once the signature holds. The name and the ban reason
 * both go through read_ticket_text, which returns the position after the text so that the next
 * field can start there. A failed check ends in a TicketResult with only its refusal set.
 */
#include "net/sign_in_ticket.hpp"

#include <algorithm>

#include "common/byte_coding.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

constexpr std::size_t steam_id_offset = 1;
constexpr std::size_t expiry_offset = 9;
constexpr std::size_t connection_key_offset = 17;
constexpr std::size_t name_length_offset = 49;
constexpr std::size_t ban_end_size = 8;

TicketResult refused(std::string_view refusal) {
    TicketResult result;
    result.refusal = std::string(refusal);
    return result;
}

// The signed fields after the signature held; nothing when they cannot be read.
std::optional<SignInTicket> read_ticket_fields(std::span<const uint8_t> message) {
    SignInTicket ticket;
    // The name comes first because its length decides where a ban may start. Reading its length
    // byte at 49 also proves that the fixed fields, bytes 1 to 48, lie inside the message.
    Result<std::pair<std::string, std::size_t>> name = read_ticket_text(message, message.size(), name_length_offset);
    if (!name) return std::nullopt;
    ticket.name = std::move(name->first);
    const std::size_t after_name = name->second;
    // With the name "Bob" the length byte at 49 is 3 and after_name is 53. A message of 53 bytes
    // has no ban; a longer one must hold the ban's end in 53 to 60 and the reason's length byte at
    // 61.
    if (message.size() > after_name) {
        if (message.size() < after_name + ban_end_size) return std::nullopt;
        const uint64_t ban_end = read_u64_le(message, after_name);
        Result<std::pair<std::string, std::size_t>> reason =
            read_ticket_text(message, message.size(), after_name + ban_end_size);
        if (!reason) return std::nullopt;
        ticket.ban =
            TicketBan{ban_end == 0 ? std::nullopt : std::optional<uint64_t>(ban_end), std::move(reason->first)};
    }
    ticket.steam_id = read_u64_le(message, steam_id_offset);
    ticket.expiry = read_u64_le(message, expiry_offset);
    std::copy_n(message.begin() + connection_key_offset, ticket.connection_key.size(), ticket.connection_key.begin());
    return ticket;
}

}  // namespace

Result<std::pair<std::string, std::size_t>> read_ticket_text(std::span<const uint8_t> bytes, std::size_t bound,
                                                             std::size_t position) {
    bound = std::min(bound, bytes.size());
    if (position >= bound) return failure(std::string(not_a_ticket_refusal));
    const std::size_t length = bytes[position];
    const std::size_t start = position + 1;
    // Compared by subtraction: start is at most bound here, so the difference cannot wrap. A
    // length of 0 passes and gives an empty text.
    if (length > bound - start) return failure(std::string(not_a_ticket_refusal));
    std::string text(reinterpret_cast<const char*>(bytes.data()) + start, length);
    if (!is_valid_utf8(text)) return failure(std::string(not_a_ticket_refusal));
    return std::pair{std::move(text), start + length};
}

uint64_t unix_time_secs(std::chrono::system_clock::time_point wall_now) {
    const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(wall_now.time_since_epoch());
    return since_epoch.count() < 0 ? 0 : static_cast<uint64_t>(since_epoch.count());
}

TicketResult check_ticket(const std::optional<std::string>& ticket, const Key32& client_key,
                          const std::optional<Key32>& backend_key, std::chrono::system_clock::time_point wall_now) {
    if (!ticket) return refused(not_signed_in_refusal);
    if (!backend_key) return refused(backend_unreachable_refusal);
    // Taken from the raw reading, since unix_time_secs gives 0 both for earlier clocks and for
    // 1970 itself.
    const bool clock_after_1970 = wall_now.time_since_epoch().count() >= 0;
    const uint64_t now = unix_time_secs(wall_now);

    std::optional<std::vector<uint8_t>> bytes = decode_hex(*ticket);
    // The size test must precede the index and the split below, which needs at least the
    // signature's 64 bytes.
    if (!bytes || bytes->size() < shortest_ticket_size || (*bytes)[0] != ticket_version) {
        return refused(not_a_ticket_refusal);
    }
    const std::span<const uint8_t> whole(*bytes);
    const std::span<const uint8_t> message = whole.first(whole.size() - ticket_signature_size);
    const std::span<const uint8_t, ticket_signature_size> signature = whole.last<ticket_signature_size>();
    if (!ed25519_signature_holds(*backend_key, message, signature)) return refused(not_signed_by_backend_refusal);

    std::optional<SignInTicket> fields = read_ticket_fields(message);
    if (!fields) return refused(not_a_ticket_refusal);
    if (clock_after_1970 && now > fields->expiry) return refused(ticket_expired_refusal);
    if (fields->connection_key != client_key) return refused(other_connection_refusal);

    TicketResult result;
    result.signed_in = true;
    result.steam_id = fields->steam_id;
    result.name = std::move(fields->name);
    result.ban = std::move(fields->ban);
    return result;
}

}  // namespace varlo
