#include <cstddef>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "world/square.hpp"
#include "world/world.hpp"

namespace {

using varlo::Vec3;

const Vec3 player_mins{-15, -15, -24};
const Vec3 player_maxs{15, 15, 32};

struct Sweep {
    Vec3 start;
    Vec3 end;
};

// Seeded sweeps starting anywhere in [-half, half] x [-half, half] x [z_low,
// z_high]; short ones go up to 8 units (one movement step), long ones up to
// 2000.
std::vector<Sweep> make_sweeps(float half, float z_low, float z_high, float reach) {
    std::mt19937 random(20240601);
    std::uniform_real_distribution<float> xy(-half, half);
    std::uniform_real_distribution<float> z(z_low, z_high);
    std::uniform_real_distribution<float> offset(-reach, reach);
    std::vector<Sweep> sweeps;
    for (int i = 0; i < 4096; ++i) {
        const Vec3 start{xy(random), xy(random), z(random)};
        sweeps.push_back({start, start + Vec3{offset(random), offset(random), offset(random)}});
    }
    return sweeps;
}

varlo::World many_brush_world() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> xy(-4096, 4096);
    std::uniform_real_distribution<float> z(-256, 512);
    std::uniform_real_distribution<float> size(16, 256);
    std::vector<varlo::Brush> brushes;
    brushes.push_back(varlo::Brush::from_box({-4096, -4096, -320}, {4096, 4096, -256}));
    for (int i = 0; i < 5000; ++i) {
        const Vec3 mins{xy(random), xy(random), z(random)};
        brushes.push_back(varlo::Brush::from_box(mins, mins + Vec3{size(random), size(random), size(random)}));
    }
    return *varlo::World::build("synthetic", std::move(brushes), {}, {}, {}, {});
}

void run_sweeps(benchmark::State& state, const varlo::World& world, const std::vector<Sweep>& sweeps) {
    std::size_t i = 0;
    for (auto _ : state) {
        const Sweep& sweep = sweeps[i++ & (sweeps.size() - 1)];
        benchmark::DoNotOptimize(world.trace(sweep.start, sweep.end, player_mins, player_maxs));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void square_short_sweeps(benchmark::State& state) {
    static const varlo::World world = varlo::square_world();
    static const std::vector<Sweep> sweeps = make_sweeps(1000, 25, 400, 8);
    run_sweeps(state, world, sweeps);
}
BENCHMARK(square_short_sweeps);

void square_long_sweeps(benchmark::State& state) {
    static const varlo::World world = varlo::square_world();
    static const std::vector<Sweep> sweeps = make_sweeps(1000, 25, 400, 2000);
    run_sweeps(state, world, sweeps);
}
BENCHMARK(square_long_sweeps);

void many_brushes_short_sweeps(benchmark::State& state) {
    static const varlo::World world = many_brush_world();
    static const std::vector<Sweep> sweeps = make_sweeps(4000, -200, 600, 8);
    run_sweeps(state, world, sweeps);
}
BENCHMARK(many_brushes_short_sweeps);

void many_brushes_long_sweeps(benchmark::State& state) {
    static const varlo::World world = many_brush_world();
    static const std::vector<Sweep> sweeps = make_sweeps(4000, -200, 600, 2000);
    run_sweeps(state, world, sweeps);
}
BENCHMARK(many_brushes_long_sweeps);

}  // namespace
