// The brush tree's walk for short sweeps, which skips levels of the tree, must
// yield exactly the brushes whose boxes the prepared sweep overlaps, each
// once and in the order of the tree's items (its depth-first order), as a
// plain scan of the items gives them: on trees of a few boxes (the root a
// leaf, or just past one), of many random boxes, and of a real duel map.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/brush_box_tree.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using brush_box_tree_detail::overlaps;
using brush_box_tree_detail::prepare_sweep;
using brush_box_tree_detail::PreparedSweep;

std::vector<std::uint32_t> walked(const BrushBoxTree& tree, const SweepQuery& sweep) {
    std::vector<std::uint32_t> yielded;
    visit_sweep_brushes(tree, sweep, [&](std::uint32_t b) {
        yielded.push_back(b);
        return true;
    });
    return yielded;
}

std::vector<std::uint32_t> scanned(const BrushBoxTree& tree, const SweepQuery& sweep) {
    std::vector<std::uint32_t> yielded(tree.always.begin(), tree.always.end());
    const PreparedSweep q = prepare_sweep(tree, sweep);
    for (const BrushBoxTree::Item& item : tree.items) {
        if (overlaps(q, item.lower, item.upper)) yielded.push_back(item.brush);
    }
    return yielded;
}

// Seeded short sweeps (points, players, small boxes) around the brushes, and
// a walk that stops at the first brush; returns how many sweeps met one.
int expect_walk_is_scan(const std::vector<Brush>& brushes, std::uint32_t seed, int sweeps) {
    const BrushBoxTree tree = build_brush_box_tree(brushes);
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    int met = 0;
    for (int i = 0; i < sweeps; ++i) {
        const Brush& near = brushes[std::uniform_int_distribution<std::size_t>(0, brushes.size() - 1)(random)];
        const Vec3 start{uniform(near.mins.x - 40, near.maxs.x + 40), uniform(near.mins.y - 40, near.maxs.y + 40),
                         uniform(near.mins.z - 40, near.maxs.z + 40)};
        const Vec3 end = start + Vec3{uniform(-30, 30), uniform(-30, 30), uniform(-30, 30)};
        const float e = i % 3 == 0 ? 0.0f : uniform(1, 20);
        const SweepQuery sweep{start, end, {-e, -e, -e}, {e, e, e}};
        EXPECT_FALSE(prepare_sweep(tree, sweep).long_sweep);
        const std::vector<std::uint32_t> want = scanned(tree, sweep);
        EXPECT_EQ(walked(tree, sweep), want) << "sweep " << i;
        met += want.empty() ? 0 : 1;
        std::vector<std::uint32_t> first;
        visit_sweep_brushes(tree, sweep, [&](std::uint32_t b) {
            first.push_back(b);
            return false;
        });
        EXPECT_EQ(first, want.empty() ? want : std::vector<std::uint32_t>{want.front()}) << "sweep " << i;
        if (::testing::Test::HasFailure()) return met;
    }
    return met;
}

std::vector<Brush> random_boxes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<Brush> brushes;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 low{uniform(-2000, 2000), uniform(-2000, 2000), uniform(-500, 500)};
        const Vec3 size{uniform(1, 200), uniform(1, 200), uniform(1, 100)};
        brushes.push_back(Brush::from_box(low, low + size));
    }
    return brushes;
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
        const int met = expect_walk_is_scan(random_boxes(c.boxes, static_cast<std::uint32_t>(c.boxes)), 7, c.sweeps);
        EXPECT_GT(met, c.sweeps / 10);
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
    EXPECT_GT(expect_walk_is_scan(solid, 11, 4000), 1000);
}

}  // namespace
}  // namespace varlo
