// The BSP tree and the visibility rows as the IBSP reader keeps them.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ibsp_writer.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using testing::IbspMap;

World load(const IbspMap& map) {
    auto world = load_bsp("test", testing::write_ibsp(map));
    EXPECT_TRUE(world) << map_error_text(world.error());
    return std::move(*world);
}

// Three nodes splitting x at 0, then y at 0 on each side; four leafs.
IbspMap tree_map() {
    IbspMap map;
    // No node uses the third plane; its uneven values are there to show that normals and distances
    // are stored unchanged.
    map.planes = {{{1, 0, 0}, 0}, {{0, 1, 0}, 0}, {{0.6f, 0.8f, 0}, -2.5f}};
    // A node is a plane index and two children. Children from 0 up are nodes, negative ones are
    // leafs counted from -1, so -1 to -4 stand for leafs 0 to 3. Nodes 1 and 2 share plane 1.
    map.nodes = {{0, 1, 2}, {1, -1, -2}, {1, -3, -4}};
    // Leaf 2 belongs to no cluster, which leaves three clusters for the three visibility rows
    // below.
    map.leaf_clusters = {0, 1, -1, 2};
    map.visibility = testing::visibility_lump(3, 1, std::string("\x03\x07\x05", 3));
    return map;
}

TEST(BspTree, NodesLeafClustersAndRowsAreKeptAsRead) {
    const World world = load(tree_map());
    ASSERT_TRUE(world.tree.has_value());
    const BspTree& tree = *world.tree;
    ASSERT_EQ(tree.planes.size(), 3u);
    EXPECT_EQ(tree.planes[2].normal, (Vec3{0.6f, 0.8f, 0}));
    EXPECT_EQ(tree.planes[2].distance, -2.5f);
    ASSERT_EQ(tree.nodes.size(), 3u);
    EXPECT_EQ(tree.nodes[0].plane, 0);
    EXPECT_EQ(tree.nodes[0].children, (std::array<std::int32_t, 2>{1, 2}));
    EXPECT_EQ(tree.nodes[2].plane, 1);
    // Leaf children keep their negative form, so whoever walks the tree has to turn -3 into leaf
    // 2.
    EXPECT_EQ(tree.nodes[2].children, (std::array<std::int32_t, 2>{-3, -4}));
    EXPECT_EQ(tree.leaf_clusters, (std::vector<std::int32_t>{0, 1, -1, 2}));
    EXPECT_EQ(tree.row_size, 1u);
    EXPECT_EQ(tree.visibility_rows, (std::vector<std::uint8_t>{3, 7, 5}));
}

// The map has three planes, so neither -7 nor 99 names one, yet the tree stays. Code that walks it
// cannot take the plane index of a node as valid.
TEST(BspTree, PlaneIndexesAreKeptEvenWhenOutOfRange) {
    IbspMap map = tree_map();
    map.nodes = {{-7, -1, -2}, {99, -1, -1}};
    const World world = load(map);
    ASSERT_TRUE(world.tree.has_value());
    EXPECT_EQ(world.tree->nodes[0].plane, -7);
    EXPECT_EQ(world.tree->nodes[1].plane, 99);
}

// The flag tells whether the world should still have a tree; the load itself succeeds in both
// cases.
struct BackwardCase {
    std::string label;
    std::vector<testing::IbspNodeRecord> nodes;
    bool kept;
};

void PrintTo(const BackwardCase& c, std::ostream* out) { *out << c.label; }

class BspTreeChildren : public ::testing::TestWithParam<BackwardCase> {};

// A child pointing at its own node or an earlier one would make a walk down
// the tree loop forever; such a tree is left out and the world sees all.
TEST_P(BspTreeChildren, ATreeIsKeptOnlyWhenEveryChildPointsForward) {
    IbspMap map = tree_map();
    map.nodes = GetParam().nodes;
    const World world = load(map);
    EXPECT_EQ(world.tree.has_value(), GetParam().kept);
}

// A child is accepted when it is negative or greater than its own node's number. Numbers then rise
// on the way down, so a walk must end. Child 5 in a list of one node passes this rule, so an index
// past the list can remain in a kept tree. In the loop of two, node 1 leads to 2, which is fine,
// but node 2 leads back to 1.
INSTANTIATE_TEST_SUITE_P(
    Trees, BspTreeChildren,
    ::testing::Values(BackwardCase{"forward", {{0, 1, 2}, {1, -1, -2}, {1, -3, -4}}, true},
                      BackwardCase{"past_the_node_list", {{0, 5, -1}}, true},
                      BackwardCase{"root_points_at_itself", {{0, 0, -1}}, false},
                      BackwardCase{"back_child_points_at_itself", {{0, 1, -1}, {0, -1, 1}}, false},
                      BackwardCase{"points_back_to_the_root", {{0, 1, -1}, {0, -2, 0}}, false},
                      BackwardCase{"loop_of_two", {{0, 1, 2}, {0, 2, -1}, {0, 1, -1}}, false}),
    [](const ::testing::TestParamInfo<BackwardCase>& item) { return item.param.label; });

// Both expected numbers are 0 when the rows are refused, so a row size above 0 means that there
// are rows to read.
struct VisibilityCase {
    std::string label;
    std::string lump;
    std::size_t row_size;
    std::size_t row_bytes;
};

void PrintTo(const VisibilityCase& c, std::ostream* out) { *out << c.label; }

class BspVisibility : public ::testing::TestWithParam<VisibilityCase> {};

// Bad visibility data costs only the rows: the tree is asserted to be there in all cases,
// including those without usable rows.
TEST_P(BspVisibility, RowsAreKeptOnlyWhenTheLumpHoldsThemAll) {
    IbspMap map = tree_map();
    map.visibility = GetParam().lump;
    const World world = load(map);
    ASSERT_TRUE(world.tree.has_value());
    EXPECT_EQ(world.tree->row_size, GetParam().row_size);
    EXPECT_EQ(world.tree->visibility_rows.size(), GetParam().row_bytes);
}

// The rows need clusters times row size bytes, and anything beyond is cut: 2 * 2 keeps 4 of 7
// bytes, while 3 * 2 = 6 is more than the 5 given. A row also needs one bit for each cluster, so 9
// clusters fit in 2 bytes but 100 do not fit in 12, which hold 96 bits. 65536 * 65536 is 0 in 32
// bits and would look like a lump that needs no bytes at all.
INSTANTIATE_TEST_SUITE_P(
    Lumps, BspVisibility,
    ::testing::Values(
        VisibilityCase{"three_rows", testing::visibility_lump(3, 1, "abc"), 1, 3},
        VisibilityCase{"extra_bytes_after_the_rows", testing::visibility_lump(2, 2, "abcdefg"), 2, 4},
        VisibilityCase{"missing", "", 0, 0}, VisibilityCase{"shorter_than_its_head", "\x03\x00\x00", 0, 0},
        VisibilityCase{"no_clusters_no_rows", testing::visibility_lump(0, 0, ""), 0, 0},
        VisibilityCase{"one_byte_short", testing::visibility_lump(3, 2, "abcde"), 0, 0},
        VisibilityCase{"rows_too_narrow_for_the_clusters",
                       testing::visibility_lump(100, 12, std::string(1200, '\xff')), 0, 0},
        VisibilityCase{"nine_clusters_in_two_bytes", testing::visibility_lump(9, 2, std::string(18, '\x01')), 2,
                       18},
        VisibilityCase{"negative_counts_are_zero", testing::visibility_lump(-5, -1, "abc"), 0, 0},
        // A head claiming about 2^62 bytes must be refused before anything
        // is allocated.
        VisibilityCase{"huge_claim", testing::visibility_lump(0x7fffffff, 0x7fffffff, "abc"), 0, 0},
        VisibilityCase{"claim_wrapping_in_32_bits", testing::visibility_lump(65536, 65536, "abcdefgh"), 0, 0}),
    [](const ::testing::TestParamInfo<VisibilityCase>& item) { return item.param.label; });

}  // namespace
}  // namespace varlo
