// What the dedicated server and the client read from the backend: the
// signing key, the master's answer, fight and rating replies, the account
// records, and the texts of them that reach console lines and players. None
// may crash; a key that reads must be a curve point that reads back the
// same, and the texts must stay printable and fit.
#include <cstddef>
#include <cstdint>

#include "common/text.hpp"
#include "fuzz/fuzz_input.hpp"
#include "net/connection.hpp"
#include "net/crypto.hpp"
#include "server/backend/account_records.hpp"
#include "server/backend/backend_records.hpp"
#include "server/backend/backend_requests.hpp"
#include "server/host/broadcast_text.hpp"

using namespace varlo;

namespace {

constexpr std::size_t broadcast_prefix_size = std::string_view("broadcast ").size();

bool has_control_character(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

void check_rating(const std::optional<RatingReply>& reply) {
    if (reply) (void)rating_of(*reply);
}

// A reader's failure quotes the body; in a console line it must stay clean.
template <typename T>
void check_account_record(const Result<T>& read) {
    if (!read) fuzz::check(!has_control_character(log_safe_reply(read.error())), "a reader's failure with a control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::text_of(std::span<const uint8_t>(data, size));

    if (const std::optional<Key32> key = read_backend_key(body)) {
        fuzz::check(decompresses_to_curve_point(*key), "a key that is no curve point");
        const std::optional<Key32> again = read_backend_key(hex_encode(*key));
        fuzz::check(again && *again == *key, "a key that does not read back");
    }

    if (const std::optional<Answer> answer = read_answer(body)) {
        for (const BroadcastJson& broadcast : answer->broadcasts) {
            const std::string cleaned = clean_broadcast_text(broadcast.text);
            fuzz::check(!has_control_character(cleaned), "a broadcast with a control character");
            fuzz::check(cleaned.size() + broadcast_prefix_size <= max_reliable_message_size, "a broadcast that does not fit one message");
        }
    }

    const FightReply fight = read_fight_reply(body);
    check_rating(fight.a);
    check_rating(fight.b);
    check_rating(read_rating_lookup(body));

    check_account_record(read_signed_in(body));
    check_account_record(read_me(body));
    check_account_record(read_join_ticket(body));
    if (const Result<Leaderboard> board = read_leaderboard(body)) {
        for (const LeaderboardRow& row : board->players) (void)rating_of(RatingReply{row.rating, false, row.peak, std::nullopt});
    } else {
        check_account_record(board);
    }
    check_account_record(read_browser_start(body));
    check_account_record(read_server_list(body));

    const std::string logged = log_safe_reply(body);
    fuzz::check(!has_control_character(logged), "a logged reply with a control character");
    const std::string cleaned = clean_broadcast_text(body);
    fuzz::check(!has_control_character(cleaned) && is_valid_utf8(cleaned), "a broadcast that is not clean text");
    fuzz::check(cleaned.size() + broadcast_prefix_size <= max_reliable_message_size, "a broadcast that does not fit one message");
    return 0;
}
