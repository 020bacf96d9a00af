#pragma once

// The game commands that load maps into the local game: `map` (typed),
// `servermap` (queued by the server's "map" text, so never refused while
// following a server) and `maplist`. A map that loads is uploaded to the
// renderer and the local game is put onto it; without a server the mode of
// g_mode comes in force with its config, and the local game runs.
// Entry points: load_local_map, add_map_commands.

#include <string_view>

#include "common/game_files.hpp"
#include "platform/result.hpp"
#include "varlo/main/app/game_commands.hpp"
#include "world/world.hpp"

namespace varlo {

// The built-in "square" or "maps/{name}.bsp" of the game files, for a
// lower-cased name; the reason it could not be had otherwise. A map whose
// drawn mesh would pass most_mesh_vertices of its file size is refused with
// the map reader's "too large for its file size" text.
Result<World> load_local_map(GameFiles& files, std::string_view name);

// Adds map, servermap and maplist.
void add_map_commands(GameCommandHandlers& handlers);

}  // namespace varlo
