#include <cstdint>

#include <benchmark/benchmark.h>

#include "common/console.hpp"
#include "game/move_params.hpp"
#include "game/pmove.hpp"
#include "world/square.hpp"

namespace {

using varlo::MoveState;
using varlo::UserCmd;

varlo::MoveParams default_params() {
    varlo::Console console{"/nonexistent-varlo-cfg"};
    return varlo::move_params_from_cvars(varlo::register_move_cvars(console), console);
}

// A player running and jumping around the square map, turning all the while
// so that it meets the walls; one command is one 4 ms step.
void run_steps(benchmark::State& bench, std::uint8_t weapon, bool knife_rules) {
    const varlo::World world = varlo::square_world();
    varlo::MoveParams params = default_params();
    params.knife_csgo = knife_rules;
    MoveState state;
    state.origin = world.spawns[0].origin;
    state.weapon = weapon;
    std::uint32_t i = 0;
    for (auto _ : bench) {
        UserCmd cmd;
        cmd.duration_us = varlo::move_step_us;
        cmd.yaw = static_cast<float>(i % 3600) * 0.1f;
        cmd.forward = 127;
        cmd.side = (i / 200) % 2 == 0 ? 127 : -127;
        cmd.jump = i % 100 < 50;
        cmd.jump_press = i % 37 == 0;
        cmd.weapon = weapon;
        varlo::run_player_steps(state, cmd, world, params);
        benchmark::DoNotOptimize(state);
        ++i;
    }
    bench.counters["steps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void BM_StepsClassic(benchmark::State& bench) { run_steps(bench, varlo::weapon_lg, true); }
void BM_StepsKnife(benchmark::State& bench) { run_steps(bench, varlo::weapon_knife, true); }

}  // namespace

BENCHMARK(BM_StepsClassic);
BENCHMARK(BM_StepsKnife);
