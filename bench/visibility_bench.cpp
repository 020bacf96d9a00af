// Visibility on a real duel map: the potentially-visible-set test of a player
// box, the twenty-ray line of sight and a rebuild of the fight-lock lists;
// needs the fetched free game data (see tests/support/test_data.hpp).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "common/cvar.hpp"
#include "game/move_records.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/visibility.hpp"
#include "world/bsp.hpp"
#include "world/pvs.hpp"

namespace {

using namespace varlo;

// A game on the duel map with one living player on each spawn point.
struct DuelGame {
    Console console{"/nonexistent-varlo-cfg"};
    GameCvars cvars = register_game_cvars(console);
    GameState state;

    explicit DuelGame(World world)
        : state(new_game_state(std::move(world), cvars,
                               std::chrono::system_clock::time_point{})) {
        state.players.resize(state.world.spawns.size());
        for (std::size_t slot = 0; slot < state.players.size(); ++slot) {
            state.players[slot] = Player{};
            state.players[slot]->health = 100;
            state.players[slot]->move.origin = state.world.spawns[slot].origin;
        }
    }
};


// One call per pair of spawn points, the eye of one against the box of the
// other.
void box_in_pvs_spawn_pairs(benchmark::State& state) {
    const std::optional<World> world = bench::duel_map_world(state);
    if (!world) return;
    const std::vector<Spawn>& spawns = world->spawns;
    for (auto _ : state) {
        for (const Spawn& from : spawns) {
            for (const Spawn& to : spawns) {
                benchmark::DoNotOptimize(box_in_pvs(*world, from.origin + Vec3{0, 0, 26}, to.origin + player_mins,
                                                    to.origin + player_maxs_standing));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(spawns.size() * spawns.size()));
}
BENCHMARK(box_in_pvs_spawn_pairs)->Unit(benchmark::kMicrosecond);

void can_see_player_spawn_pairs(benchmark::State& state) {
    std::optional<World> world = bench::duel_map_world(state);
    if (!world) return;
    DuelGame game(std::move(*world));
    const GameRules rules = game_rules_from_cvars(game.cvars.rules, game.console);
    const std::size_t players = game.state.players.size();
    for (auto _ : state) {
        for (std::uint64_t viewer = 0; viewer < players; ++viewer) {
            for (std::uint64_t target = 0; target < players; ++target) {
                if (viewer != target) benchmark::DoNotOptimize(can_see_player(game.state, viewer, target, rules));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(players * (players - 1)));
}
BENCHMARK(can_see_player_spawn_pairs)->Unit(benchmark::kMicrosecond);

}  // namespace
