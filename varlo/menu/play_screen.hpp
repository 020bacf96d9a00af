#pragma once

// The game menu's play tab: an offline game on the chosen map (a duel on
// one's own or the practice mode), or the way to the server list. It changes
// nothing itself: it queues "g_mode ..." and then the map command, which the
// menu frame runs at the end of the menu. Every text goes through the body
// reveal in drawing order.
// Entry points: play_screen, map_combo, map_combo_list, map_command,
// offers_map.

#include <string>
#include <string_view>
#include <vector>

#include "ui/reveal_scope.hpp"
#include "ui/toolkit.hpp"
#include "varlo/menu/menu_records.hpp"

namespace varlo {

// The whole screen, top to bottom: "play offline", the map combo, the play
// and practice rows, "play online" and the servers row.
void play_screen(ui::UiContext& context, MenuTab& tab, const std::vector<std::string>& maps,
                 std::string& chosen_map, ui::ScreenReveal& body_reveal, std::vector<std::string>& outgoing);

// The "  map       " label and a combo whose face is the chosen map.
void map_combo(ui::UiContext& context, ui::RevealState& reveal, const std::vector<std::string>& maps,
               std::string& chosen_map);

// One selectable label per offered map, in list order; a click on another
// one makes it the chosen map.
void map_combo_list(ui::UiContext& context, const std::vector<std::string>& maps, std::string& chosen_map);

// Whether the combo offers a map of that name: one holding '"' or a line
// break would not stay one word of the map command.
bool offers_map(std::string_view name);

// "map \"NAME\"": quoted, so a name holding ';' or "//" stays one word.
std::string map_command(std::string_view name);

}  // namespace varlo
