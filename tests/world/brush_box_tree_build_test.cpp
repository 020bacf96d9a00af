// The brush tree as built for a load (its items read in chunks, the halves of
// big ranges built at once over helper threads) must be the plain tree to
// the bit: the same items in the same order, the same nodes, the same
// brushes yielded on every sweep; and the whole tree, its four-lane blocks
// and start cells included, must not depend on how many helpers built it or
// on their timing. Checked on random boxes (past the size where halves are
// built at once), on boxes whose centres do not spread (the halving cut), on
// brushes without axis planes or without finite bounds, and on the real
// maps of the game data.
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "tests/world/random_boxes.hpp"
#include "tests/world/reference_box_tree.hpp"
#include "world/brush_box_tree.hpp"
#include "world/bsp.hpp"
#include "world/load_workers.hpp"

namespace varlo {
namespace {

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(const Vec3& a, const Vec3& b) { return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z); }

template <typename Block>
bool same_block(const Block& a, const Block& b) {
    for (int lane = 0; lane < 4; ++lane) {
        if (!same_bits(brush_box_tree_detail::lane_lower(a, lane), brush_box_tree_detail::lane_lower(b, lane)) ||
            !same_bits(brush_box_tree_detail::lane_upper(a, lane), brush_box_tree_detail::lane_upper(b, lane))) {
            return false;
        }
    }
    return a.used == b.used;
}

bool same_wide(const BrushBoxTree::WideNode& a, const BrushBoxTree::WideNode& b) {
    return same_block(a, b) && std::equal(a.child, a.child + 4, b.child);
}

bool same_leaf(const BrushBoxTree::LeafBlock& a, const BrushBoxTree::LeafBlock& b) {
    return same_block(a, b) && std::equal(a.brush, a.brush + 4, b.brush);
}

void expect_items_and_nodes(const BrushBoxTree& got, const testing::ReferenceBoxTree& want) {
    ASSERT_EQ(got.items.size(), want.items.size());
    for (std::size_t i = 0; i < got.items.size(); ++i) {
        const BrushBoxTree::Item& g = got.items[i];
        const BrushBoxTree::Item& w = want.items[i];
        ASSERT_TRUE(same_bits(g.lower, w.lower) && same_bits(g.upper, w.upper) && g.brush == w.brush &&
                    g.segment_testable == w.segment_testable)
            << "item " << i;
    }
    ASSERT_EQ(got.nodes.size(), want.nodes.size());
    for (std::size_t i = 0; i < got.nodes.size(); ++i) {
        const BrushBoxTree::Node& g = got.nodes[i];
        const BrushBoxTree::Node& w = want.nodes[i];
        ASSERT_TRUE(same_bits(g.lower, w.lower) && same_bits(g.upper, w.upper) &&
                    g.second_or_first == w.second_or_first && g.count == w.count &&
                    g.segment_testable == w.segment_testable)
            << "node " << i;
    }
    EXPECT_EQ(got.always, want.always);
    EXPECT_TRUE(same_bits(got.largest_coordinate, want.largest_coordinate));
}

void expect_same_tree(const BrushBoxTree& got, const BrushBoxTree& want) {
    testing::ReferenceBoxTree as_reference{want.items, want.nodes, want.always, want.largest_coordinate};
    expect_items_and_nodes(got, as_reference);
    ASSERT_EQ(got.wide.size(), want.wide.size());
    for (std::size_t i = 0; i < got.wide.size(); ++i) ASSERT_TRUE(same_wide(got.wide[i], want.wide[i])) << "wide " << i;
    ASSERT_EQ(got.leaf_blocks.size(), want.leaf_blocks.size());
    for (std::size_t i = 0; i < got.leaf_blocks.size(); ++i) {
        ASSERT_TRUE(same_leaf(got.leaf_blocks[i], want.leaf_blocks[i])) << "leaf block " << i;
    }
    const BrushBoxTree::StartCells& g = got.start;
    const BrushBoxTree::StartCells& w = want.start;
    EXPECT_TRUE(same_bits(g.origin, w.origin) && same_bits(g.size, w.size) && same_bits(g.inverse_size, w.inverse_size));
    EXPECT_TRUE(std::equal(g.count, g.count + 3, w.count));
    ASSERT_EQ(g.cell_blocks, w.cell_blocks);
    ASSERT_EQ(g.blocks.size(), w.blocks.size());
    for (std::size_t i = 0; i < g.blocks.size(); ++i) ASSERT_TRUE(same_wide(g.blocks[i], w.blocks[i])) << "start block " << i;
}

// The plain items and nodes, and the same whole tree with no helpers, with
// seven, and with seven again.
void expect_plain_and_steady(const std::vector<Brush>& brushes) {
    LoadWorkers none(0);
    const BrushBoxTree alone = build_brush_box_tree(brushes, none);
    expect_items_and_nodes(alone, testing::reference_box_tree(brushes));
    if (::testing::Test::HasFatalFailure()) return;
    LoadWorkers seven(7);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("helped build " + std::to_string(round));
        expect_same_tree(build_brush_box_tree(brushes, seven), alone);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

std::vector<Brush> piled_boxes(std::size_t count) {
    // Every centre the same: each range is cut in the middle.
    std::vector<Brush> brushes;
    for (std::size_t i = 0; i < count; ++i) {
        const float grow = static_cast<float>(i % 7);
        brushes.push_back(Brush::from_box({-10 - grow, -10 - grow, -10 - grow}, {10 + grow, 10 + grow, 10 + grow}));
    }
    return brushes;
}

std::vector<Brush> mixed_brushes() {
    std::vector<Brush> brushes = test::random_boxes(6000, 11);
    // A slanted brush (bounds only), one reaching to infinity (always
    // yielded) and one enclosing nothing (never filed), among the boxes.
    const std::vector<Plane> slanted{
        {{0.6f, 0, 0.8f}, 10}, {{-1, 0, 0}, 50}, {{0, 1, 0}, 50}, {{0, -1, 0}, 50}, {{0, 0, -1}, 50}};
    brushes[100] = Brush::from_planes(slanted);
    brushes[2500] = Brush::from_planes(slanted);
    brushes[2500].maxs.x = std::numeric_limits<float>::infinity();
    brushes[4000] = Brush::from_planes({{{1, 0, 0}, -5}, {{-1, 0, 0}, -5}});
    return brushes;
}

TEST(BrushBoxTreeBuild, IsThePlainTreeWhateverTheHelpers) {
    struct Case {
        const char* name;
        std::vector<Brush> brushes;
    };
    const Case cases[] = {
        {"one box", test::random_boxes(1, 1)},
        {"a few boxes", test::random_boxes(9, 2)},
        {"just past the halves built at once", test::random_boxes(2100, 3)},
        {"many boxes", test::random_boxes(20000, 4)},
        {"boxes piled on one centre", piled_boxes(5000)},
        {"slanted, endless and empty brushes among boxes", mixed_brushes()},
        {"no brushes", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_plain_and_steady(c.brushes);
        if (HasFatalFailure()) return;
    }
}

class RealMapBoxTreeBuild : public ::testing::TestWithParam<const char*> {};

TEST_P(RealMapBoxTreeBuild, IsThePlainTreeWhateverTheHelpers) {
    const auto bytes = testing::game_data_map_bytes("pak6-patch088.pk3", GetParam());
    if (!bytes) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    const auto world = load_bsp(GetParam(), *bytes);
    ASSERT_TRUE(world);
    expect_plain_and_steady(world->brushes);
    if (HasFatalFailure()) return;
    // The loaded world's own tree, built with the load's helpers, is it too.
    LoadWorkers none(0);
    expect_same_tree(world->box_tree, build_brush_box_tree(world->brushes, none));
}

// The duel map, and the largest map of the free game data.
INSTANTIATE_TEST_SUITE_P(GameData, RealMapBoxTreeBuild, ::testing::Values("pul1duel-oa", "oa_thor"));

}  // namespace
}  // namespace varlo
