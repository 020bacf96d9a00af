// The brush tree's walk for short sweeps, which skips levels of the tree and
// starts from the cell holding the sweep's box where there is one, must
// yield exactly the brushes whose boxes the prepared sweep overlaps, each
// once and in the order of the tree's items (its depth-first order), as a
// plain scan of the items gives them: on trees of a few boxes (the root a
// leaf, or just past one), of many random boxes, and of a real duel map, and
// for boxes filling a start cell's reach to its last bit, touching boxes on
// its edges.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "tests/world/random_boxes.hpp"
#include "tests/world/tree_walks.hpp"
#include "world/brush_box_tree.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using test::random_boxes;

using brush_box_tree_detail::overlaps;
using brush_box_tree_detail::prepare_sweep;
using brush_box_tree_detail::PreparedSweep;
using brush_box_tree_detail::start_blocks;
using brush_box_tree_detail::start_cell_high;
using brush_box_tree_detail::start_cell_low;
using brush_box_tree_detail::SweepBox;

using test::walked;

std::vector<std::uint32_t> scanned(const BrushBoxTree& tree, const SweepQuery& sweep) {
    std::vector<std::uint32_t> yielded(tree.always.begin(), tree.always.end());
    const PreparedSweep q = prepare_sweep(tree, sweep);
    for (const BrushBoxTree::Item& item : tree.items) {
        if (overlaps(q, item.lower, item.upper)) yielded.push_back(item.brush);
    }
    return yielded;
}

struct Walks {
    int met = 0;        // sweeps that met a brush
    int from_cell = 0;  // sweeps that started at a start cell
};

// Seeded short sweeps (points, players, small boxes) around the brushes, and
// a walk that stops at the first brush.
Walks expect_walk_is_scan(const std::vector<Brush>& brushes, std::uint32_t seed, int sweeps) {
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    Walks walks;
    for (int i = 0; i < sweeps; ++i) {
        const Brush& near = brushes[std::uniform_int_distribution<std::size_t>(0, brushes.size() - 1)(random)];
        const Vec3 start{uniform(near.mins.x - 40, near.maxs.x + 40), uniform(near.mins.y - 40, near.maxs.y + 40),
                         uniform(near.mins.z - 40, near.maxs.z + 40)};
        const Vec3 end = start + Vec3{uniform(-30, 30), uniform(-30, 30), uniform(-30, 30)};
        const float e = i % 3 == 0 ? 0.0f : uniform(1, 20);
        const SweepQuery sweep{start, end, {-e, -e, -e}, {e, e, e}};
        const PreparedSweep q = prepare_sweep(tree, sweep);
        EXPECT_FALSE(q.long_sweep);
        const std::vector<std::uint32_t> want = scanned(tree, sweep);
        EXPECT_EQ(walked(tree, sweep), want) << "sweep " << i;
        walks.met += want.empty() ? 0 : 1;
        walks.from_cell += start_blocks(tree.start, q).found ? 1 : 0;
        std::vector<std::uint32_t> first;
        visit_sweep_brushes(tree, sweep, [&](std::uint32_t b) {
            first.push_back(b);
            return false;
        });
        EXPECT_EQ(first, want.empty() ? want : std::vector<std::uint32_t>{want.front()}) << "sweep " << i;
        if (::testing::Test::HasFailure()) return walks;
    }
    return walks;
}

TEST(BrushBoxTreeShortWalk, YieldsWhatAScanOfTheItemsYields) {
    struct Case {
        std::size_t boxes;
        int sweeps;
    };
    // 1 to 4 boxes leave the root a leaf; 5 and 9 give a root with a leaf
    // and an inner child.
    for (const Case c : {Case{1, 50}, Case{4, 100}, Case{5, 200}, Case{9, 300}, Case{3000, 3000}}) {
        SCOPED_TRACE(std::to_string(c.boxes) + " boxes");
        const Walks walks = expect_walk_is_scan(random_boxes(c.boxes, static_cast<std::uint32_t>(c.boxes)), 7, c.sweeps);
        EXPECT_GT(walks.met, c.sweeps / 10);
        // Past the root leaf, sweeps start at cells.
        if (c.boxes > 4) {
            EXPECT_GT(walks.from_cell, c.sweeps / 10);
        }
    }
}

TEST(BrushBoxTreeShortWalk, YieldsWhatAScanOfTheItemsYieldsOnADuelMap) {
    const auto bytes = testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    const auto world = load_bsp("pul1duel-oa", *bytes);
    ASSERT_TRUE(world);
    std::vector<Brush> solid;
    for (const Brush& brush : world->brushes) {
        if (brush.mins.x <= brush.maxs.x) solid.push_back(brush);
    }
    const Walks walks = expect_walk_is_scan(solid, 11, 4000);
    EXPECT_GT(walks.met, 1000);
    EXPECT_GT(walks.from_cell, 1000);
}

std::vector<std::uint32_t> walked_box(const BrushBoxTree& tree, const SweepBox& box) {
    std::vector<std::uint32_t> yielded;
    brush_box_tree_detail::visit_overlapping(tree, box, [&](std::uint32_t b) {
        yielded.push_back(b);
        return true;
    });
    return yielded;
}

std::vector<std::uint32_t> scanned_box(const BrushBoxTree& tree, const SweepBox& box) {
    std::vector<std::uint32_t> yielded;
    for (const BrushBoxTree::Item& item : tree.items) {
        if (overlaps(box, item.lower, item.upper)) yielded.push_back(item.brush);
    }
    return yielded;
}

// Boxes with corners on a 32-unit lattice, as the cells' corners and reaches
// are, so that many of them touch the reaches' faces exactly.
std::vector<Brush> lattice_boxes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto step = [&](int low, int high) {
        return 32.0f * static_cast<float>(std::uniform_int_distribution<int>(low, high)(random));
    };
    std::vector<Brush> brushes;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 low{step(-64, 64), step(-64, 64), step(-16, 16)};
        brushes.push_back(Brush::from_box(low, low + Vec3{step(1, 4), step(1, 4), step(1, 3)}));
    }
    return brushes;
}

// For seeded cells: their whole reach, parts of it with lattice corners, and
// the whole reach one float wider (which no cell holds).
void expect_cell_reaches_walk_as_scan(const BrushBoxTree& tree, std::uint32_t seed, int cells) {
    const BrushBoxTree::StartCells& start = tree.start;
    ASSERT_FALSE(start.cell_blocks.empty());
    std::mt19937 random(seed);
    const auto cell_along = [&](int axis) {
        return std::uniform_int_distribution<std::int32_t>(0, start.count[axis] - 1)(random);
    };
    int met_edges = 0;
    for (int i = 0; i < cells; ++i) {
        const std::int32_t x = cell_along(0);
        const std::int32_t y = cell_along(1);
        const std::int32_t z = cell_along(2);
        SweepBox reach;
        reach.lower = {start_cell_low(start.origin.x, start.size, x), start_cell_low(start.origin.y, start.size, y),
                       start_cell_low(start.origin.z, start.size, z)};
        reach.upper = {start_cell_high(reach.lower.x, start.size, start_cell_reach.x),
                       start_cell_high(reach.lower.y, start.size, start_cell_reach.y),
                       start_cell_high(reach.lower.z, start.size, start_cell_reach.z)};
        ASSERT_TRUE(start_blocks(start, reach).found) << "cell " << x << " " << y << " " << z;
        const std::vector<std::uint32_t> want = scanned_box(tree, reach);
        EXPECT_EQ(walked_box(tree, reach), want) << "cell " << x << " " << y << " " << z;
        // Only the faces of the reach: the boxes touching it there.
        for (int face = 0; face < 6; ++face) {
            SweepBox slab = reach;
            float* lows[3]{&slab.lower.x, &slab.lower.y, &slab.lower.z};
            float* highs[3]{&slab.upper.x, &slab.upper.y, &slab.upper.z};
            if (face < 3) {
                *highs[face] = *lows[face];
            } else {
                *lows[face - 3] = *highs[face - 3];
            }
            const std::vector<std::uint32_t> touching = scanned_box(tree, slab);
            EXPECT_EQ(walked_box(tree, slab), touching) << "cell " << x << " " << y << " " << z << " face " << face;
            met_edges += touching.empty() ? 0 : 1;
        }
        SweepBox wider = reach;
        wider.upper.z = std::nextafter(wider.upper.z, max_f32);
        EXPECT_FALSE(start_blocks(start, wider).found);
        EXPECT_EQ(walked_box(tree, wider), scanned_box(tree, wider));
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(met_edges, cells);
}

TEST(BrushBoxTreeShortWalk, CellReachesYieldWhatAScanYields) {
    const std::vector<Brush> brushes = lattice_boxes(4000, 3);
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    expect_cell_reaches_walk_as_scan(tree, 5, 400);
}

TEST(BrushBoxTreeShortWalk, CellReachesYieldWhatAScanYieldsOnADuelMap) {
    const auto bytes = testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    const auto world = load_bsp("pul1duel-oa", *bytes);
    ASSERT_TRUE(world);
    expect_cell_reaches_walk_as_scan(world->box_tree, 13, 400);
}

// Every one of the sweep's twelve coordinates, infinite or not a number,
// makes it one the tree does not answer; the largest, smallest and negative
// zero do not.
TEST(BrushBoxTreeSweeps, AreFiniteOnlyWhenEveryCoordinateIs) {
    const SweepQuery plain{{1, -2, 3}, {4, 5, -6}, {-15, -15, -24}, {15, 15, 32}};
    EXPECT_TRUE(sweep_is_finite(plain));
    const float finite_edges[] = {max_f32, -max_f32, -0.0f, std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::min()};
    const float not_finite[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    for (int coordinate = 0; coordinate < 12; ++coordinate) {
        const auto with = [&](float value) {
            SweepQuery sweep = plain;
            Vec3* const vectors[] = {&sweep.start, &sweep.end, &sweep.mins, &sweep.maxs};
            Vec3& v = *vectors[coordinate / 3];
            (coordinate % 3 == 0 ? v.x : coordinate % 3 == 1 ? v.y : v.z) = value;
            return sweep;
        };
        for (const float value : finite_edges) EXPECT_TRUE(sweep_is_finite(with(value))) << coordinate << " " << value;
        for (const float value : not_finite) EXPECT_FALSE(sweep_is_finite(with(value))) << coordinate << " " << value;
    }
}

}  // namespace
}  // namespace varlo
