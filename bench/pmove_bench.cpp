// Movement steps on the built-in square map and on a real duel map, and
// reconciling a prediction there; the duel map needs the fetched free game
// data (see tests/support/test_data.hpp) and its benchmarks skip without it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "common/console.hpp"
#include "game/move_params.hpp"
#include "game/pmove.hpp"
#include "game/prediction.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace {

using varlo::MoveState;
using varlo::UserCmd;

varlo::MoveParams default_params() {
    varlo::Console console{"/nonexistent-varlo-cfg"};
    return varlo::move_params_from_cvars(varlo::register_move_cvars(console), console);
}

const varlo::World* duel_world() {
    static const std::optional<varlo::World> world = []() -> std::optional<varlo::World> {
        const auto& bytes = varlo::bench::duel_map_bytes();
        if (!bytes) return std::nullopt;
        std::expected<varlo::World, varlo::MapError> loaded = varlo::load_bsp(varlo::bench::duel_map_name, *bytes);
        if (!loaded || loaded->spawns.empty()) return std::nullopt;
        return std::move(*loaded);
    }();
    return world ? &*world : nullptr;
}

bool skip_without_duel_map(benchmark::State& bench) {
    if (duel_world()) return false;
    bench.SkipWithError(varlo::testing::missing_game_data(varlo::bench::duel_map_pk3).c_str());
    return true;
}

// Running and jumping while turning all the while, so that the player meets
// walls, steps and edges; one command is one 4 ms step.
UserCmd running_cmd(std::uint32_t i, std::uint8_t weapon) {
    UserCmd cmd;
    cmd.duration_us = varlo::move_step_us;
    cmd.yaw = static_cast<float>(i % 3600) * 0.1f;
    cmd.forward = 127;
    cmd.side = (i / 200) % 2 == 0 ? 127 : -127;
    cmd.jump = i % 100 < 50;
    cmd.jump_press = i % 37 == 0;
    cmd.weapon = weapon;
    return cmd;
}

MoveState spawned(const varlo::World& world, std::size_t spawn, std::uint8_t weapon) {
    MoveState state;
    state.origin = world.spawns[spawn % world.spawns.size()].origin;
    state.weapon = weapon;
    return state;
}

// respawn_every > 0 puts the player on the next spawn point after that many
// commands, so that a run on a real map keeps visiting its rooms instead of
// settling in one corner or falling out of it.
void run_steps(benchmark::State& bench, const varlo::World& world, std::uint8_t weapon, bool knife_rules,
               std::uint32_t respawn_every) {
    varlo::MoveParams params = default_params();
    params.knife_csgo = knife_rules;
    MoveState state = spawned(world, 0, weapon);
    std::uint32_t i = 0;
    for (auto _ : bench) {
        varlo::run_player_steps(state, running_cmd(i, weapon), world, params);
        benchmark::DoNotOptimize(state);
        ++i;
        if (respawn_every > 0 && i % respawn_every == 0) state = spawned(world, i / respawn_every, weapon);
    }
    bench.counters["steps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

const varlo::World& square() {
    static const varlo::World world = varlo::square_world();
    return world;
}

void BM_StepsClassic(benchmark::State& bench) { run_steps(bench, square(), varlo::weapon_lg, true, 0); }
void BM_StepsKnife(benchmark::State& bench) { run_steps(bench, square(), varlo::weapon_knife, true, 0); }

constexpr std::uint32_t duel_respawn_every = 2500;  // 10 s of movement

void BM_DuelMapStepsClassic(benchmark::State& bench) {
    if (skip_without_duel_map(bench)) return;
    run_steps(bench, *duel_world(), varlo::weapon_lg, true, duel_respawn_every);
}

void BM_DuelMapStepsKnife(benchmark::State& bench) {
    if (skip_without_duel_map(bench)) return;
    run_steps(bench, *duel_world(), varlo::weapon_knife, true, duel_respawn_every);
}

// One snapshot's reconciliation with range(0) unacknowledged commands of 8 ms
// (two steps each) still to replay.
void BM_DuelMapReconcile(benchmark::State& bench) {
    if (skip_without_duel_map(bench)) return;
    const varlo::World& world = *duel_world();
    const varlo::MoveParams params = default_params();
    const auto pending = static_cast<std::uint32_t>(bench.range(0));
    varlo::Prediction prediction;
    MoveState server = spawned(world, 0, varlo::weapon_lg);
    prediction.state = server;
    std::uint32_t number = 0;
    for (; number < pending; ++number) {
        UserCmd cmd = running_cmd(number, varlo::weapon_lg);
        cmd.duration_us = 2 * varlo::move_step_us;
        varlo::predict_command(prediction, number, cmd, &world, params);
    }
    for (auto _ : bench) {
        // The server applied the oldest command; the client sent one more.
        server = *prediction.ring.front().state_after;
        varlo::reconcile_prediction(prediction, prediction.ring.front().command.number, server, world, params);
        UserCmd cmd = running_cmd(number, varlo::weapon_lg);
        cmd.duration_us = 2 * varlo::move_step_us;
        varlo::predict_command(prediction, number++, cmd, &world, params);
        benchmark::DoNotOptimize(prediction.state);
    }
    bench.counters["replayed_steps"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * 2.0 * (pending - 1), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_StepsClassic);
BENCHMARK(BM_StepsKnife);
BENCHMARK(BM_DuelMapStepsClassic);
BENCHMARK(BM_DuelMapStepsKnife);
BENCHMARK(BM_DuelMapReconcile)->Arg(8)->Arg(32)->Arg(128);
