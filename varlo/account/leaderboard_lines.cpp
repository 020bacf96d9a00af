/*
 * Turns a leaderboard record into console lines, with both kinds of rating going through the same
 * rating_of and format_rating steps. Names are made safe before they are padded, so the width is
 * measured on the text that is really shown.
 */
#include "varlo/account/leaderboard_lines.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "game/game_texts.hpp"
#include "server/backend/backend_records.hpp"
#include "server/backend/backend_requests.hpp"

namespace varlo {
namespace {

constexpr std::size_t name_field_chars = 12;

std::size_t characters_in(std::string_view text) {
    std::size_t count = 0;
    // Steps by the decoded length of each character, so it ends only because that length is never
    // 0.
    for (std::size_t offset = 0; offset < text.size(); offset += decode_utf8_at(text, offset).length) ++count;
    return count;
}

// Left-aligned in a field of `width` characters (not bytes); never cut.
std::string padded(std::string text, std::size_t width) {
    // "Zoë" is 4 bytes but 3 characters, so a field of 12 gets 9 blanks; counting bytes would
    // shift the rating column.
    const std::size_t count = characters_in(text);
    if (count < width) text.append(width - count, ' ');
    return text;
}

}  // namespace

std::string entry_rating_text(const LeaderboardRow& row) {
    // The false is the provisional flag, which own_rating_text takes from the record instead.
    return format_rating(rating_of(RatingReply{row.rating, false, row.peak, std::nullopt}));
}

std::string own_rating_text(const MyPlace& place) {
    return format_rating(rating_of(RatingReply{place.rating, place.provisional, place.peak, std::nullopt}));
}

std::vector<std::string> leaderboard_lines(std::string_view mode, const Leaderboard& board) {
    std::vector<std::string> lines;
    lines.push_back(fmt::format("leaderboard \u00b7 {}", mode));
    if (board.players.empty())
        lines.push_back("  nobody yet: players show here once their rating is settled (no \"?\")");
    for (const LeaderboardRow& row : board.players) {
        lines.push_back(fmt::format("  {:>3}  {}  {}", row.position, padded(log_safe_reply(row.name), name_field_chars),
                                    entry_rating_text(row)));
    }
    // Three cases: no own record, a place with a number, and a rating without a place yet.
    if (!board.me) {
        lines.push_back("you: sign in to see your place");
    } else if (board.me->position) {
        lines.push_back(fmt::format("you: #{} \u00b7 {}", *board.me->position, own_rating_text(*board.me)));
    } else {
        lines.push_back(
            fmt::format("you: {} (not on the leaderboard until your rating is settled)", own_rating_text(*board.me)));
    }
    return lines;
}

}  // namespace varlo
