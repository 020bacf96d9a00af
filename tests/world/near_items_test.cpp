// Short sweeps served from this thread's list of items near the sweeps before
// them must yield exactly what the tree's own walk yields, in its order:
// movement-like runs of nearby sweeps on random boxes and on a real duel map
// (most of them served from a list), players stepping in turn, a crowd of
// boxes too large to list, and
// two trees at the same place told apart by their build numbers.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "tests/world/random_boxes.hpp"
#include "tests/world/tree_walks.hpp"
#include "world/bsp.hpp"
#include "world/near_items.hpp"

namespace varlo {
namespace {

using test::random_boxes;

// Far from the numbers World::build hands out in a test run.
constexpr std::uint64_t first_test_build = 0xfeed'0000'0000'0000ull;

using test::walked;

std::vector<std::uint32_t> near_walked(const BrushBoxTree& tree, std::uint64_t build, const SweepQuery& sweep) {
    std::vector<std::uint32_t> yielded;
    const auto visit = [&](std::uint32_t b) {
        yielded.push_back(b);
        return true;
    };
    visit_near_sweep_brushes(tree, build, sweep, visit, [&] { visit_sweep_brushes(tree, sweep, visit); });
    return yielded;
}

bool served_from_list(const BrushBoxTree& tree, std::uint64_t build, const SweepQuery& sweep) {
    const brush_box_tree_detail::SweepBox box = brush_box_tree_detail::sweep_box(tree, sweep);
    return !box.long_sweep && near_items_detail::near_items(tree, build, box) != nullptr;
}

struct Runs {
    int served = 0;
    int met = 0;
};

// Runs of a player's box moving a few units a sweep from near the places,
// with steps up and down now and then; each run jumps elsewhere.
Runs expect_runs_walk_as_tree(const BrushBoxTree& tree, const std::vector<Vec3>& places, std::uint64_t build,
                              std::uint32_t seed, int runs) {
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    const Vec3 mins{-15, -15, -24};
    const Vec3 maxs{15, 15, 32};
    Runs tally;
    for (int run = 0; run < runs; ++run) {
        Vec3 at = places[std::uniform_int_distribution<std::size_t>(0, places.size() - 1)(random)] +
                  Vec3{uniform(-30, 30), uniform(-30, 30), uniform(0, 20)};
        for (int i = 0; i < 40; ++i) {
            Vec3 to = at + Vec3{uniform(-6, 6), uniform(-6, 6), uniform(-3, 3)};
            if (i % 7 == 3) to = at + Vec3{0, 0, 22};
            if (i % 7 == 5) to = at - Vec3{0, 0, 22};
            const SweepQuery sweep{at, to, mins, maxs};
            // Asked first: whether a list serves it, which lists one when the
            // sweep follows the one before.
            tally.served += served_from_list(tree, build, sweep) ? 1 : 0;
            const std::vector<std::uint32_t> want = walked(tree, sweep);
            EXPECT_EQ(near_walked(tree, build, sweep), want) << "run " << run << " sweep " << i;
            tally.met += want.empty() ? 0 : 1;
            if (::testing::Test::HasFailure()) return tally;
            at = to;
        }
    }
    return tally;
}

// Just above the middle of every so many brushes.
std::vector<Vec3> above_brushes(const std::vector<Brush>& brushes, std::size_t every) {
    std::vector<Vec3> places;
    for (std::size_t i = 0; i < brushes.size(); i += every) {
        const Brush& b = brushes[i];
        if (b.mins.x <= b.maxs.x) places.push_back({(b.mins.x + b.maxs.x) * 0.5f, (b.mins.y + b.maxs.y) * 0.5f, b.maxs.z + 25});
    }
    return places;
}

constexpr const char* duel_map_pk3 = "pak6-patch088.pk3";

// pul1duel-oa loaded from the free game data; none when it cannot be.
std::optional<World> duel_map() {
    const auto bytes = testing::game_data_map_bytes(duel_map_pk3, "pul1duel-oa");
    if (!bytes) return std::nullopt;
    auto world = load_bsp("pul1duel-oa", *bytes);
    if (!world) return std::nullopt;
    return std::move(*world);
}

TEST(NearItems, RunsOfNearbySweepsYieldWhatTheTreeYields) {
    const std::vector<Brush> brushes = random_boxes(3000, 17);
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    const Runs runs = expect_runs_walk_as_tree(tree, above_brushes(brushes, 1), first_test_build + 1, 5, 200);
    EXPECT_GT(runs.served, 200 * 40 / 2);
    EXPECT_GT(runs.met, 200 * 40 / 10);
}

TEST(NearItems, RunsOfNearbySweepsYieldWhatTheTreeYieldsOnADuelMap) {
    if (!testing::game_pk3(duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(duel_map_pk3);
    const std::optional<World> world = duel_map();
    ASSERT_TRUE(world);
    // The spawn points (open floors, as the movement benchmark's) and places
    // all over the map, curved walls with crowds of patch triangles among
    // them.
    std::vector<Vec3> places = above_brushes(world->brushes, 23);
    const std::size_t over_brushes = places.size();
    while (places.size() < 2 * over_brushes) {
        for (const Spawn& spawn : world->spawns) places.push_back(spawn.origin);
    }
    const Runs runs = expect_runs_walk_as_tree(world->box_tree, places, world->build_number, 9, 300);
    EXPECT_GT(runs.served, 300 * 40 / 4);
    EXPECT_GT(runs.met, 300 * 40 / 4);
}

// Players taking movement steps in turn, as a server runs its clients'
// commands: each step sweeps the player's box a few units, a quarter unit
// down, up a stair's height and down again. Every player keeps the regions
// of its own cells, so after the first steps nearly every sweep is served
// from a list, and each yields what the tree yields.
TEST(NearItems, PlayersSteppingInTurnAreServedFromTheirOwnRegions) {
    if (!testing::game_pk3(duel_map_pk3)) GTEST_SKIP() << testing::missing_game_data(duel_map_pk3);
    const std::optional<World> world = duel_map();
    ASSERT_TRUE(world);
    ASSERT_FALSE(world->spawns.empty());
    const BrushBoxTree& tree = world->box_tree;
    std::mt19937 random(41);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    constexpr std::size_t players = 24;
    const Vec3 mins{-15, -15, -24};
    const Vec3 maxs{15, 15, 32};
    std::vector<Vec3> at;
    for (std::size_t p = 0; p < players; ++p) at.push_back(world->spawns[p % world->spawns.size()].origin + Vec3{0, 0, 1});
    int asked = 0;
    int served = 0;
    for (int step = 0; step < 120; ++step) {
        for (std::size_t p = 0; p < players; ++p) {
            const Vec3 moved = at[p] + Vec3{uniform(-3, 3), uniform(-3, 3), 0};
            const SweepQuery sweeps[] = {{at[p], moved, mins, maxs},
                                         {moved, moved - Vec3{0, 0, 0.25f}, mins, maxs},
                                         {moved, moved + Vec3{0, 0, 18}, mins, maxs},
                                         {moved + Vec3{0, 0, 18}, moved, mins, maxs}};
            for (const SweepQuery& sweep : sweeps) {
                const bool from_list = served_from_list(tree, world->build_number, sweep);
                if (step >= 10) {
                    ++asked;
                    served += from_list ? 1 : 0;
                }
                ASSERT_EQ(near_walked(tree, world->build_number, sweep), walked(tree, sweep))
                    << "step " << step << " player " << p;
            }
            at[p] = moved;
        }
    }
    EXPECT_GT(served, asked * 19 / 20);
}

// A region's list holds exactly the items reaching into the region, in the
// tree's order, or the region holds too many to list.
TEST(NearItems, ARegionListsEveryItemReachingIntoIt) {
    std::mt19937 random(21);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<Brush> brushes = random_boxes(3000, 23);
    // Small boxes on a lattice too, many of them touching the regions' faces.
    for (int i = 0; i < 1000; ++i) {
        const Vec3 low{32.0f * std::floor(uniform(-60, 60)), 32.0f * std::floor(uniform(-60, 60)),
                       32.0f * std::floor(uniform(-15, 15))};
        brushes.push_back(Brush::from_box(low, low + Vec3{32, 32, 32}));
    }
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    int listed = 0;
    for (int i = 0; i < 2000; ++i) {
        brush_box_tree_detail::SweepBox box;
        box.lower = i % 2 == 0 ? Vec3{32.0f * std::floor(uniform(-60, 60)), 32.0f * std::floor(uniform(-60, 60)),
                                      32.0f * std::floor(uniform(-15, 15))}
                               : Vec3{uniform(-2000, 2000), uniform(-2000, 2000), uniform(-500, 500)};
        box.upper = box.lower + Vec3{32, 32, 64};
        // The second time follows the first, and lists the region; a build
        // number of its own keeps earlier regions out.
        const std::uint64_t build = first_test_build + 100 + static_cast<std::uint64_t>(i);
        (void)near_items_detail::near_items(tree, build, box);
        const near_items_detail::NearItems* near = near_items_detail::near_items(tree, build, box);
        std::vector<std::uint32_t> reaching;
        const brush_box_tree_detail::SweepBox region =
            near ? near->region : near_items_detail::region_for(box, *near_items_detail::region_cell(box));
        for (const BrushBoxTree::Item& item : tree.items) {
            if (brush_box_tree_detail::overlaps(region, item.lower, item.upper)) reaching.push_back(item.brush);
        }
        if (!near) {
            EXPECT_GE(reaching.size(), near_items_detail::most_near_items) << "box " << i;
            continue;
        }
        ++listed;
        EXPECT_TRUE(near->region.lower.x <= box.lower.x && near->region.upper.z >= box.upper.z) << "box " << i;
        std::vector<std::uint32_t> list;
        for (std::size_t b = 0; b < near->block_count; ++b) {
            for (std::uint32_t lanes = near->blocks[b].used; lanes != 0; lanes &= lanes - 1) {
                list.push_back(near->blocks[b].brush[std::countr_zero(lanes)]);
            }
        }
        EXPECT_EQ(list, reaching) << "box " << i;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(listed, 500);
}

TEST(NearItems, ACrowdTooLargeToListIsWalked) {
    // Far more small boxes within a region's reach than a list holds.
    std::vector<Brush> brushes;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
            const Vec3 low{static_cast<float>(i) * 8, static_cast<float>(j) * 8, 0};
            brushes.push_back(Brush::from_box(low, low + Vec3{4, 4, 4}));
        }
    }
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    const std::uint64_t build = first_test_build + 2;
    for (int i = 0; i < 10; ++i) {
        const Vec3 at{40 + static_cast<float>(i), 40, 20};
        const SweepQuery sweep{at, at - Vec3{0, 0, 30}, {-15, -15, -24}, {15, 15, 32}};
        EXPECT_FALSE(served_from_list(tree, build, sweep)) << "sweep " << i;
        const std::vector<std::uint32_t> want = walked(tree, sweep);
        EXPECT_FALSE(want.empty());
        EXPECT_EQ(near_walked(tree, build, sweep), want) << "sweep " << i;
    }
}

TEST(NearItems, TwoTreesAtOnePlaceAreToldApartByTheirBuildNumbers) {
    const BrushBoxTree floor = build_brush_box_tree(std::vector<Brush>{
        Brush::from_box({-64, -64, -16}, {64, 64, 0}), Brush::from_box({200, 0, 0}, {260, 60, 60}),
        Brush::from_box({-300, 0, 0}, {-260, 60, 60}), Brush::from_box({0, 300, 0}, {60, 360, 60}),
        Brush::from_box({0, -360, 0}, {60, -300, 60})});
    const BrushBoxTree empty_there = build_brush_box_tree(std::vector<Brush>{
        Brush::from_box({200, 0, 0}, {260, 60, 60}), Brush::from_box({-300, 0, 0}, {-260, 60, 60}),
        Brush::from_box({0, 300, 0}, {60, 360, 60}), Brush::from_box({0, -360, 0}, {60, -300, 60}),
        Brush::from_box({400, 400, 0}, {460, 460, 60})});
    const SweepQuery first{{0, 0, 25}, {2, 0, 25}, {-15, -15, -24}, {15, 15, 32}};
    const SweepQuery second{{2, 0, 25}, {4, 0, 24}, {-15, -15, -24}, {15, 15, 32}};
    for (const SweepQuery& sweep : {first, second}) {
        EXPECT_EQ(near_walked(floor, first_test_build + 3, sweep), walked(floor, sweep));
    }
    ASSERT_TRUE(served_from_list(floor, first_test_build + 3, second));
    EXPECT_FALSE(walked(floor, second).empty());
    for (const SweepQuery& sweep : {first, second}) {
        EXPECT_EQ(near_walked(empty_there, first_test_build + 4, sweep), walked(empty_there, sweep));
    }
    EXPECT_TRUE(walked(empty_there, second).empty());
}

}  // namespace
}  // namespace varlo
