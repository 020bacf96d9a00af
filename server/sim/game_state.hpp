#pragma once

// The authoritative game of one map: GameState and its plain accessors
// (new_game_state, player, occupied_player_slots, the random generator, the
// event and gone-body lists the host takes). Holds no globals and reads no
// clock: the wall time that seeds the generator is passed in.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/console.hpp"
#include "game/game_rules.hpp"
#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "server/sim/antilag_history.hpp"
#include "server/sim/body.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_event.hpp"
#include "server/sim/game_time.hpp"
#include "server/sim/player.hpp"
#include "world/world.hpp"

namespace varlo {

// The game rules and movement parameters as last built from the cvars, with
// the console's cvar stamp at that moment. Read them through
// current_game_rules and current_move_params (cvar_records.hpp), which
// build them again whenever a cvar has changed since: a changed cvar takes
// effect at once, in the middle of a fight too.
struct CvarRecords {
    std::optional<std::uint64_t> stamp;  // none: never built
    MoveParams move;
    GameRules rules;
};

// The authoritative game of one map.
struct GameState {
    World world;
    std::vector<std::optional<Player>> players;  // by slot; grows on demand
    std::vector<GameEvent> events;               // the host takes them
    std::vector<Body> bodies;
    std::vector<GoneBody> gone_bodies;  // the host takes them
    AntilagHistory antilag_history;
    GameTime clock;
    std::uint64_t tick_count = 0;  // also the sequence number of the tick's snapshots
    ModePreset preset = lgduel_mode;
    bool preset_applied = false;  // whether a mode switch has put `preset` in force
    std::uint64_t random_state = 1;
    GameCvars cvars;
    CvarRecords cvar_records;
};

// A game with no players at clock 0, in "lgduel" not yet applied, its random
// state seeded from the wall clock.
GameState new_game_state(World world, const GameCvars& cvars, std::chrono::system_clock::time_point wall_now);

// Nanoseconds since 1970 plus one; 1 for a clock before 1970. Never 0, which
// would stop the generator.
std::uint64_t game_random_seed(std::chrono::system_clock::time_point wall_now);

// One xorshift64 step of the game's random state; returns the new state.
std::uint64_t next_random(GameState& state);

// Null for a slot past the end or empty.
Player* player(GameState& state, std::uint64_t slot);
const Player* player(const GameState& state, std::uint64_t slot);

// Slots that hold a player, in increasing order.
std::vector<std::uint64_t> occupied_player_slots(const GameState& state);

// Each returns its list and leaves it empty.
std::vector<GameEvent> take_events(GameState& state);
std::vector<GoneBody> take_gone_bodies(GameState& state);

}  // namespace varlo
