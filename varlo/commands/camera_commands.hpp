#pragma once

// The game commands that choose what the player watches: `spectate`,
// `join`, `follow`, `freefly`, `specview` and `demoview`. On a server they
// ask the server (whose "spectator" and "follow" texts then set the camera);
// only first versus third person while following stays here. While a demo
// plays there is nobody to ask, so they drive the local spectator camera:
// following a recorded player, the free camera, or the recording player's
// own view. Entry points: add_camera_commands, demo_follow_target.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_texts.hpp"
#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// Adds the six commands' handlers to the table.
void add_camera_commands(GameCommandHandlers& handlers);

// Whom a demo's `follow` picks among `candidates` (client numbers in any
// order): "next" (or no words) the next higher number after the followed
// one, wrapping to the lowest; "prev" the next lower, wrapping to the
// highest; not following, the lowest or the highest; any other words a name
// looked up in the score rows ignoring ASCII case. None: nobody to follow.
std::optional<std::uint8_t> demo_follow_target(std::vector<std::uint8_t> candidates,
                                               std::optional<std::uint8_t> followed,
                                               std::span<const std::string> arguments,
                                               std::span<const ScoreRow> score_rows);

}  // namespace varlo
