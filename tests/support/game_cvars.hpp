#pragma once

// The server cvars a game keeps handles of, registered for tests and
// benchmarks that build a game without the dedicated server's start-up.

#include "common/console.hpp"
#include "common/cvar.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_state.hpp"

namespace varlo::test {

// The cvars with their defaults and no help texts.
GameCvarHandles register_game_cvar_handles(Console& console);

}  // namespace varlo::test
