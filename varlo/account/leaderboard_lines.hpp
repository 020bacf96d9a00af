#pragma once

// The console lines of the leaderboard command and the rating text of a
// leaderboard entry. Entry points: leaderboard_lines, entry_rating_text,
// own_rating_text. Pure.

#include <string>
#include <string_view>
#include <vector>

#include "server/backend/account_records.hpp"

namespace varlo {

// An entry's rating: rounded (halves away from zero), held to 0..65535,
// the title from its peak, never provisional: "1984", "cm · 2251".
std::string entry_rating_text(const LeaderboardRow& row);
// The own place's rating, provisional as the record says: "1480?".
std::string own_rating_text(const MyPlace& place);

// The title line, the empty-list line when nobody is listed, one line per
// entry ("  {position:>3}  {name:<12}  {rating}"), then the own place. Names
// from the backend are made safe for a console line first.
std::vector<std::string> leaderboard_lines(std::string_view mode, const Leaderboard& board);

}  // namespace varlo
