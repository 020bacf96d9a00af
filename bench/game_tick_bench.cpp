// One server tick of game work on a real duel map with range(0) players: each
// player's 4 ms command (running, jumping, turning towards the next player and
// firing the lightning gun, respawning when dead), then game_tick. Needs the
// fetched free game data (see tests/support/test_data.hpp) and skips without it.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "common/console.hpp"
#include "common/cvar.hpp"
#include "game/game_rules.hpp"
#include "game/move_params.hpp"
#include "server/sim/player_commands.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_tick.hpp"
#include "world/bsp.hpp"

namespace {

using varlo::UserCmd;

constexpr std::chrono::nanoseconds tick_length = std::chrono::milliseconds(4);
constexpr float radians_to_degrees = 57.29578f;

std::optional<varlo::World> load_duel_world() {
    const auto& bytes = varlo::bench::duel_map_bytes();
    if (!bytes) return std::nullopt;
    std::expected<varlo::World, varlo::MapError> loaded = varlo::load_bsp(varlo::bench::duel_map_name, *bytes);
    if (!loaded || loaded->spawns.empty()) return std::nullopt;
    return std::move(*loaded);
}

struct ServerGame {
    varlo::Console console{"/nonexistent-varlo-cfg"};
    varlo::GameCvars cvars = varlo::register_game_cvars(console);
    varlo::GameState state;

    ServerGame(varlo::World world, std::uint64_t players)
        : state(varlo::start_game(std::move(world), cvars,
                                  std::chrono::system_clock::time_point{std::chrono::seconds(1)})
                    .state) {
        for (std::uint64_t slot = 0; slot < players; ++slot) varlo::add_player(state, slot, console);
    }
};

// Towards the next player, so that shots hit now and then; turning while
// running and strafing, so that players meet walls, steps and edges.
UserCmd tick_command(const varlo::GameState& state, std::uint64_t slot, std::uint64_t tick) {
    const varlo::Player& self = *varlo::player(state, slot);
    const varlo::Player& next = *varlo::player(state, (slot + 1) % state.players.size());
    const varlo::Vec3 to = next.move.origin - self.move.origin;
    UserCmd cmd;
    cmd.duration_us = varlo::move_step_us;
    cmd.yaw = std::atan2(to.y, to.x) * radians_to_degrees + static_cast<float>(tick % 40) - 20.0f;
    cmd.forward = 127;
    cmd.side = (tick / 200 + slot) % 2 == 0 ? 127 : -127;
    cmd.jump = (tick + slot * 7) % 100 < 50;
    cmd.attack = true;
    return cmd;
}

void BM_GameTick(benchmark::State& bench) {
    static const std::optional<varlo::World> world = load_duel_world();
    if (!world) {
        bench.SkipWithError(varlo::testing::missing_game_data(varlo::bench::duel_map_pk3).c_str());
        return;
    }
    const auto players = static_cast<std::uint64_t>(bench.range(0));
    ServerGame game(*world, players);
    std::uint64_t tick = 0;
    std::uint64_t hits = 0;
    for (auto _ : bench) {
        for (std::uint64_t slot = 0; slot < players; ++slot) {
            const varlo::Player& self = *varlo::player(game.state, slot);
            const std::vector<varlo::NumberedCmd> message{
                {.number = self.last_cmd_number + 1, .cmd = tick_command(game.state, slot, tick)}};
            varlo::run_player_commands(game.state, slot, message, game.console);
        }
        varlo::game_tick(game.state, tick_length, game.console);
        benchmark::DoNotOptimize(game.state.players.data());
        game.state.events.clear();
        game.state.gone_bodies.clear();
        ++tick;
    }
    for (std::uint64_t slot = 0; slot < players; ++slot) hits += varlo::player(game.state, slot)->lg_hits;
    bench.counters["ticks"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
    bench.counters["hits_per_tick"] = static_cast<double>(hits) / static_cast<double>(bench.iterations());
}

}  // namespace

BENCHMARK(BM_GameTick)->Arg(8)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
