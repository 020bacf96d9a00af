// Loading a real duel map and sweeping player boxes through it; needs the
// fetched free game data (see tests/support/test_data.hpp).
#include <cstddef>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "world/bsp.hpp"

namespace {

using varlo::Vec3;

using varlo::bench::duel_map_bytes;
using varlo::bench::duel_map_name;
using varlo::bench::duel_map_pk3;

const Vec3 player_mins{-15, -15, -24};
const Vec3 player_maxs{15, 15, 32};

void load_duel_map(benchmark::State& state) {
    const auto& bytes = duel_map_bytes();
    if (!bytes) {
        state.SkipWithError(varlo::testing::missing_game_data(duel_map_pk3).c_str());
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(varlo::load_bsp(duel_map_name, *bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
}
BENCHMARK(load_duel_map)->Unit(benchmark::kMillisecond);

struct Sweep {
    Vec3 start;
    Vec3 end;
};

// Seeded sweeps from the map's spawn points in random directions: short ones
// (a movement step) and long ones (a shot across the map).
std::vector<Sweep> sweeps_from_spawns(const varlo::World& world, float reach) {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<float> offset(-reach, reach);
    std::vector<Sweep> sweeps;
    for (int i = 0; i < 4096; ++i) {
        const Vec3 start = world.spawns[static_cast<std::size_t>(i) % world.spawns.size()].origin;
        sweeps.push_back({start, start + Vec3{offset(random), offset(random), offset(random) * 0.25f}});
    }
    return sweeps;
}

void run_sweeps(benchmark::State& state, float reach) {
    const auto& bytes = duel_map_bytes();
    if (!bytes) {
        state.SkipWithError(varlo::testing::missing_game_data(duel_map_pk3).c_str());
        return;
    }
    static const varlo::World world = *varlo::load_bsp(duel_map_name, *bytes);
    const std::vector<Sweep> sweeps = sweeps_from_spawns(world, reach);
    std::size_t i = 0;
    for (auto _ : state) {
        const Sweep& sweep = sweeps[i++ & (sweeps.size() - 1)];
        benchmark::DoNotOptimize(world.trace(sweep.start, sweep.end, player_mins, player_maxs));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void duel_map_short_sweeps(benchmark::State& state) { run_sweeps(state, 8); }
BENCHMARK(duel_map_short_sweeps);

void duel_map_long_sweeps(benchmark::State& state) { run_sweeps(state, 2000); }
BENCHMARK(duel_map_long_sweeps);

}  // namespace
