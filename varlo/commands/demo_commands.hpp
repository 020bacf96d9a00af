#pragma once

// The game commands that watch demos and save recordings: `demo` (the
// listing, the hand-over to another installed version, playing here),
// `demopause`, `demospeed`, `demoseek`, `record`, `stop`, `savereplay` and
// `savefight`; and the frame's recording step that keeps the replay buffer's
// length and ends a recording once the server is gone or replays are off.
// Entry points: add_demo_commands, recording_step.

#include "varlo/main/app/game_commands.hpp"

namespace varlo {

// Adds the eight commands' handlers to the table.
void add_demo_commands(GameCommandHandlers& handlers);

// Once per frame after the game commands: the replay buffer's keep length
// from cl_replays and cl_replaybuffer, and the end of a recording whose
// server connection is gone (its line printed that frame).
void recording_step(ClientApp& app);

}  // namespace varlo
