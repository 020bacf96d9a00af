#pragma once

// The game menu's header: "varlo" and the online state on the first line
// (signed in: the player's name, rating and place before the status), the
// six tabs and the leaderboard switch on the second. It keeps nothing of its
// own: the tab, the leaderboard flag, the account status and the last
// leaderboard live in the MenuScreen.
// Entry points: menu_header, menu_status, status_text, menu_tabs,
// leaderboard_button, header_rating, menu_tab_labels.

#include <array>
#include <string_view>

#include "game/game_texts.hpp"
#include "server/backend/account_records.hpp"
#include "ui/toolkit.hpp"
#include "varlo/menu/menu_records.hpp"

namespace varlo {

inline constexpr std::array<std::string_view, 6> menu_tab_labels{"play",     "servers", "replays",
                                                                 "settings", "library", "console"};
inline constexpr ImU32 strong_text_colour = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 weak_text_colour = IM_COL32(128, 128, 128, 255);
inline constexpr ImU32 status_grey_colour = IM_COL32(160, 160, 160, 255);
inline constexpr ImU32 status_green_colour = IM_COL32(110, 200, 120, 255);

// 4 points of space, the status row, the tab row, 2 points of space.
void menu_header(ui::UiContext& context, MenuScreen& screen);

// "varlo" at the left, the status against the right edge.
void menu_status(ui::UiContext& context, const MenuScreen& screen);

// The status and, signed in, the items before it, right to left; call
// inside a row.
void status_text(ui::UiContext& context, const MenuScreen& screen);

// The six tabs; a click on a closed one opens it. Then the leaderboard
// switch against the right edge.
void menu_tabs(ui::UiContext& context, MenuTab& tab, bool& leaderboard_open);

// "leaderboard", selected while open; a click flips it.
void leaderboard_button(ui::UiContext& context, bool& leaderboard_open);

// The player's own rating as the header shows it: rounded half away from
// zero into 0..65535 (not a number: 0), the title tier from the peak.
Rating header_rating(const MyPlace& place);

}  // namespace varlo
