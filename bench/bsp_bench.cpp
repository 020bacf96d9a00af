// Loading a real duel map and sweeping player boxes through it; needs the
// fetched free game data (see tests/support/test_data.hpp).
#include <cstddef>
#include <filesystem>
#include <string>
#include <optional>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "common/game_files.hpp"
#include "common/map_list.hpp"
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

// The largest map file of the free game data.
void load_largest_map(benchmark::State& state) {
    const std::optional<std::filesystem::path> pk3 = varlo::testing::game_pk3(duel_map_pk3);
    std::optional<varlo::ArchiveSource> archive = pk3 ? varlo::open_archive_source(*pk3) : std::nullopt;
    if (!archive) {
        state.SkipWithError(varlo::testing::missing_game_data(duel_map_pk3).c_str());
        return;
    }
    varlo::GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    std::string largest;
    std::vector<std::uint8_t> bytes;
    for (const std::string& name : varlo::list_maps(files)) {
        std::optional<std::vector<std::uint8_t>> each = varlo::read_game_file(files, "maps/" + name + ".bsp");
        if (each && each->size() > bytes.size()) {
            largest = name;
            bytes = std::move(*each);
        }
    }
    for (auto _ : state) benchmark::DoNotOptimize(varlo::load_bsp(largest, bytes));
    state.SetLabel(largest);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(load_largest_map)->Unit(benchmark::kMillisecond);

// The parts of World::build on the duel map's brushes: the grid, and the
// brush tree with its start cells.
const varlo::World* loaded_duel_map(benchmark::State& state) {
    const auto& bytes = duel_map_bytes();
    if (!bytes) {
        state.SkipWithError(varlo::testing::missing_game_data(duel_map_pk3).c_str());
        return nullptr;
    }
    static const varlo::World world = *varlo::load_bsp(duel_map_name, *bytes);
    return &world;
}

void duel_map_grid(benchmark::State& state) {
    const varlo::World* world = loaded_duel_map(state);
    if (!world) return;
    for (auto _ : state) benchmark::DoNotOptimize(varlo::build_brush_grid(world->brushes));
}
BENCHMARK(duel_map_grid)->Unit(benchmark::kMillisecond);

void duel_map_box_tree(benchmark::State& state) {
    const varlo::World* world = loaded_duel_map(state);
    if (!world) return;
    for (auto _ : state) benchmark::DoNotOptimize(varlo::build_brush_box_tree(world->brushes));
}
BENCHMARK(duel_map_box_tree)->Unit(benchmark::kMillisecond);

// Every brush of the duel map made again from its planes, on one thread:
// the faces' clipping that gives the bounds.
void duel_map_brush_bounds(benchmark::State& state) {
    const varlo::World* world = loaded_duel_map(state);
    if (!world) return;
    for (auto _ : state) {
        for (const varlo::Brush& brush : world->brushes) benchmark::DoNotOptimize(varlo::Brush::from_planes(brush.planes));
    }
}
BENCHMARK(duel_map_brush_bounds)->Unit(benchmark::kMillisecond);

// The same over the seven helpers a load uses.
void duel_map_box_tree_helped(benchmark::State& state) {
    const varlo::World* world = loaded_duel_map(state);
    if (!world) return;
    varlo::LoadWorkers workers(7);
    for (auto _ : state) benchmark::DoNotOptimize(varlo::build_brush_box_tree(world->brushes, workers));
}
BENCHMARK(duel_map_box_tree_helped)->Unit(benchmark::kMillisecond);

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

// Point rays between the spawn points that only ask whether anything is in
// the way, as line of sight does.
void duel_map_sight_rays(benchmark::State& state) {
    const auto& bytes = duel_map_bytes();
    if (!bytes) {
        state.SkipWithError(varlo::testing::missing_game_data(duel_map_pk3).c_str());
        return;
    }
    static const varlo::World world = *varlo::load_bsp(duel_map_name, *bytes);
    std::vector<Sweep> rays;
    for (const varlo::Spawn& from : world.spawns) {
        for (const varlo::Spawn& to : world.spawns) rays.push_back({from.origin + Vec3{0, 0, 26}, to.origin});
    }
    std::size_t i = 0;
    std::size_t blocked = 0;
    for (auto _ : state) {
        const Sweep& ray = rays[i++ % rays.size()];
        blocked += world.blocked(ray.start, ray.end, {}, {}) ? 1u : 0u;
    }
    benchmark::DoNotOptimize(blocked);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(duel_map_sight_rays);

}  // namespace
