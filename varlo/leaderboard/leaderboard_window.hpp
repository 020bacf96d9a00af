#pragma once

// The game menu's leaderboard panel: the top bar ("lg duel", "refresh" and
// "x"), then, once a reply came, the ranked rows in a striped grid (only
// the rows in view are laid out) and the player's own place. It does no
// network work: "refresh" sets the request the main loop sends on, "x"
// clears the panel's flag, and what it shows is the newest reply the main
// loop stored. Names from the backend are shown exactly as received: plain
// text, never markup or a format, control characters as U+FFFD.
// Entry points: LeaderboardPanel, leaderboard_window, leaderboard_top,
// leaderboard_buttons, leaderboard_grid, leaderboard_rows, rating_colour,
// own_place_text, shown_name, nobody_yet_text, leaderboard_grid_reserve.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "game/game_texts.hpp"
#include "server/backend/account_records.hpp"
#include "ui/toolkit.hpp"

namespace varlo {

inline constexpr std::string_view leaderboard_absent_text = "no leaderboard (varlo servers not reachable?)";
inline constexpr std::string_view nobody_yet_text =
    "nobody yet: players show once their rating is settled (no \"?\")";
// Kept free under the grid for the separator and the own-place line.
inline constexpr float leaderboard_grid_reserve = 24.0f;

// The three members of the game menu the panel reads and writes.
struct LeaderboardPanel {
    bool& shown;              // the panel's flag
    bool& refresh_requested;  // taken by the main loop once a frame
    const std::optional<Leaderboard>& last;
};

void leaderboard_window(ui::UiContext& context, const LeaderboardPanel& panel);
void leaderboard_top(ui::UiContext& context, bool& shown, bool& refresh_requested);
void leaderboard_buttons(ui::UiContext& context, bool& shown, bool& refresh_requested);
void leaderboard_grid(ui::UiContext& context, const Leaderboard& last);
void leaderboard_rows(ui::UiContext& context, const LeaderboardRow& row);

// The colour of a rating's title tier: none 220/220/220, "cm" 79/209/165,
// "m" 90/169/255, "im" 180/140/255, "gm" 242/193/78.
ImU32 rating_colour(const Rating& rating);

// "you: sign in to see your place", "you: {} (placed once settled)" or
// "you: #{} · {}".
std::string own_place_text(const std::optional<MyPlace>& place);

// The name with every control character (and any byte that is not UTF-8)
// shown as U+FFFD.
std::string shown_name(std::string_view name);

}  // namespace varlo
