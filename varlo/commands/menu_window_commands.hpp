#pragma once

// The game commands that move between the client's windows and a few
// single jobs: menu (the game menu's tab), escmenu (the escape menu at a
// tab), serverbrowser and replays (their windows in a game, their tabs in
// the game menu), qlpath (the classic game's folder) and play (a sound
// file, once). Entry points: parse_escmenu_tab, add_menu_window_commands.

#include <string_view>

#include "varlo/main/app/game_commands.hpp"
#include "varlo/menu/menu_records.hpp"

namespace varlo {

// "game", "servers", "settings" or "library" exactly: the escape menu opens
// at that tab (true); any other word changes nothing (false).
bool parse_escmenu_tab(EscapeMenu& menu, bool& escape_menu_open, std::string_view word);

// Adds the six commands' handlers to the table.
void add_menu_window_commands(GameCommandHandlers& handlers);

}  // namespace varlo
