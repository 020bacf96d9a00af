#pragma once

// The escape menu's contents, drawn inside the "menu" window the menu frame
// opens while a game is shown: the arrow keys' focus step, the tab row
// (game, servers, settings, library), a separator and the open tab's body.
// The game tab resumes, leaves the game or quits and shows the main loop's
// info lines; the other tabs are the server browser's body, the settings
// screen over the escape menu's own SettingsView and the library. Commands
// go to the window's outgoing list; a server chosen goes to the join slot.
// Entry points: escape_menu, escape_menu_tabs, escape_game_tab.

#include "ui/toolkit.hpp"
#include "varlo/menu/menu_services.hpp"

namespace varlo {

// Four selectable labels, left to right "game", "servers", "settings",
// "library"; clicking one that is not open opens its tab.
void escape_menu_tabs(ui::UiContext& context, EscapeTab& tab);

// The three action rows, 8 points of space, the info lines in grey, then
// the rest of the window's space taken so that it keeps its size.
void escape_game_tab(ui::UiContext& context, EscapeScreen& screen);

void escape_menu(ui::UiContext& context, EscapeScreen& screen);

}  // namespace varlo
