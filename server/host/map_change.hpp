#pragma once

// Loading a map by name and moving every client to it. Entry points:
// load_map, change_map.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/game_files.hpp"
#include "platform/result.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"
#include "world/world.hpp"

namespace varlo {

// The world of the map with that lower-cased name: the built-in "square", or
// maps/{name}.bsp of the game files. The error is the reason, "no map called
// {}" or the map reader's text.
Result<World> load_map(GameFiles& files, std::string_view lower_name);

// The server's `map` command: loads the map named (A-Z lower-cased), puts the
// mode of g_mode in force, ends the server demo, tells every client the mode,
// installs the world under the players (see the game's install_world), and
// sends each placed player "map" and "spawn", each spectator "map" and
// "follow -" with its camera on a spawn point of the new map (the fallback
// point on a map without any). Returns the console lines in order; a map that
// cannot be loaded gives the one line "couldn't load {}: {}" and changes
// nothing.
std::vector<std::string> change_map(Host& host, GameState& game, Console& console, GameFiles& files,
                                    std::string_view typed_name, Instant now);

}  // namespace varlo
