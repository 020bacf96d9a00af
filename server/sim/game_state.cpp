/*
 * Creates the state of one map's game and gives guarded access to what it holds. The finders turn
 * an unusable slot into null, so callers test the pointer instead of the slot, and each take
 * function hands its whole queue to the caller in one go.
 */
#include "server/sim/game_state.hpp"

#include <utility>

#include "common/xorshift64.hpp"

namespace varlo {

GameState new_game_state(World world, const GameCvars& cvars, std::chrono::system_clock::time_point wall_now) {
    GameState state;
    state.world = std::move(world);
    state.random_state = game_random_seed(wall_now);
    state.cvars = cvars;
    return state;
}

std::uint64_t game_random_seed(std::chrono::system_clock::time_point wall_now) {
    const auto since_1970 =
        std::chrono::duration_cast<std::chrono::nanoseconds>(wall_now.time_since_epoch()).count();
    if (since_1970 < 0) return 1;
    return static_cast<std::uint64_t>(since_1970) + 1;
}

std::uint64_t next_random(GameState& state) { return xorshift64_step(state.random_state); }

Player* player(GameState& state, std::uint64_t slot) {
    // The size test must come first, or the index could pass the end. The returned pointer leads
    // into the vector itself, so growing `players` (add_player) invalidates it.
    if (slot >= state.players.size() || !state.players[slot]) return nullptr;
    return &*state.players[slot];
}

const Player* player(const GameState& state, std::uint64_t slot) {
    if (slot >= state.players.size() || !state.players[slot]) return nullptr;
    return &*state.players[slot];
}

std::vector<std::uint64_t> occupied_player_slots(const GameState& state) {
    std::vector<std::uint64_t> slots;
    for (std::uint64_t slot = 0; slot < state.players.size(); ++slot) {
        if (state.players[slot]) slots.push_back(slot);
    }
    return slots;
}

// The exchange moves the list out and puts an empty one in its place, so each event is handed over
// once.
std::vector<GameEvent> take_events(GameState& state) { return std::exchange(state.events, {}); }

std::vector<GoneBody> take_gone_bodies(GameState& state) { return std::exchange(state.gone_bodies, {}); }

}  // namespace varlo
