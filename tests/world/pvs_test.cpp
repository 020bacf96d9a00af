#include "world/pvs.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "world/square.hpp"

namespace varlo {
namespace {

constexpr std::int32_t leaf(std::int32_t index) { return -index - 1; }

// Three leaves cut by x = 0 and, behind it, y = 0:
//   node 0: x >= 0 -> leaf 0, else node 1
//   node 1: y >= 0 -> leaf 1, else leaf 2
// Clusters 0, 1 and 2; cluster 0 sees itself and cluster 2, cluster 1 sees
// only itself, cluster 2 sees everything.
BspTree three_leaf_tree() {
    BspTree tree;
    tree.planes = {Plane{{1, 0, 0}, 0}, Plane{{0, 1, 0}, 0}};
    tree.nodes = {BspNode{0, {leaf(0), 1}}, BspNode{1, {leaf(1), leaf(2)}}};
    tree.leaf_clusters = {0, 1, 2};
    tree.row_size = 1;
    tree.visibility_rows = {0b101, 0b010, 0b111};
    return tree;
}

World world_with(std::optional<BspTree> tree) {
    World world = *World::build("pvs", {}, {}, {}, {}, {});
    world.tree = std::move(tree);
    return world;
}

// Points inside each leaf.
constexpr Vec3 in_leaf0{50, 0, 0};
constexpr Vec3 in_leaf1{-50, 50, 0};
constexpr Vec3 in_leaf2{-50, -50, 0};

struct Box {
    Vec3 mins;
    Vec3 maxs;
};

constexpr Box around(const Vec3& p, float half) {
    return {p - Vec3{half, half, half}, p + Vec3{half, half, half}};
}

struct PvsCase {
    std::string name;
    void (*damage)(BspTree&);  // changes the tree first, when set
    Vec3 point;
    Box box;
    bool visible;
};

void PrintTo(const PvsCase& c, std::ostream* out) { *out << c.name; }

class BoxInPvs : public ::testing::TestWithParam<PvsCase> {};

TEST_P(BoxInPvs, AnswersFromThePointsClusterRow) {
    const PvsCase& c = GetParam();
    BspTree tree = three_leaf_tree();
    if (c.damage != nullptr) c.damage(tree);
    const World world = world_with(std::move(tree));
    EXPECT_EQ(box_in_pvs(world, c.point, c.box.mins, c.box.maxs), c.visible);
    // Found once for a pass, the point and the box give the same answer.
    EXPECT_EQ(pvs_sees(world, pvs_viewer(world, c.point), pvs_box(world, c.box.mins, c.box.maxs)), c.visible);
}

INSTANTIATE_TEST_SUITE_P(
    HandMadeTree, BoxInPvs,
    ::testing::Values(
        PvsCase{"own_leaf", nullptr, in_leaf1, around(in_leaf1, 10), true},
        PvsCase{"leaf_with_bit_set", nullptr, in_leaf0, around(in_leaf2, 10), true},
        PvsCase{"leaf_with_bit_clear_is_culled", nullptr, in_leaf0, around(in_leaf1, 10), false},
        PvsCase{"bit_clear_the_other_way", nullptr, in_leaf1, around(in_leaf0, 10), false},
        PvsCase{"straddling_into_a_visible_leaf", nullptr, in_leaf0, Box{{-60, 10, -5}, {5, 60, 5}}, true},
        PvsCase{"straddling_the_second_plane_into_a_visible_leaf", nullptr, in_leaf0,
                Box{{-60, -5, -5}, {-40, 60, 5}}, true},
        PvsCase{"straddling_only_invisible_leaves", nullptr, in_leaf1, Box{{-60, -60, -5}, {40, -10, 5}}, false},
        // A box whose face lies on a plane touches the front side too.
        PvsCase{"face_on_the_plane_touches_the_front", nullptr, in_leaf0, Box{{-60, 10, -5}, {0, 60, 5}}, true},
        PvsCase{"just_behind_the_plane_is_culled", nullptr, in_leaf0, Box{{-60, 10, -5}, {-0.5f, 60, 5}}, false},
        PvsCase{"point_on_the_plane_is_in_front", nullptr, Vec3{0, 50, 0}, around(in_leaf1, 10), false},
        PvsCase{"point_in_a_leaf_without_cluster_sees_everything",
                [](BspTree& tree) { tree.leaf_clusters[0] = -1; }, in_leaf0, around(in_leaf1, 10), true},
        PvsCase{"box_only_in_a_leaf_without_cluster_is_culled",
                [](BspTree& tree) { tree.leaf_clusters[2] = -1; }, in_leaf0, around(in_leaf2, 10), false},
        PvsCase{"no_visibility_rows", [](BspTree& tree) {
                    tree.row_size = 0;
                    tree.visibility_rows.clear();
                },
                in_leaf0, around(in_leaf1, 10), true},
        // Cluster 1's row is missing: its byte lies past the rows.
        PvsCase{"byte_past_the_rows_counts_as_visible", [](BspTree& tree) { tree.visibility_rows.resize(1); }, in_leaf1,
                around(in_leaf0, 10), true},
        // A cluster number beyond the row's bits reads on into the next bytes.
        PvsCase{"cluster_beyond_the_row_reads_the_next_byte",
                [](BspTree& tree) {
                    tree.leaf_clusters[1] = 8;  // byte 1 of cluster 0's row: cluster 1's row start
                    tree.visibility_rows = {0b101, 0b000, 0b111};
                },
                in_leaf0, around(in_leaf1, 10), false},
        PvsCase{"point_node_out_of_range", [](BspTree& tree) { tree.nodes[0].children[1] = 7; }, in_leaf1,
                around(in_leaf0, 10), true},
        PvsCase{"point_plane_out_of_range", [](BspTree& tree) { tree.nodes[1].plane = 2; }, in_leaf1,
                around(in_leaf0, 10), true},
        PvsCase{"point_plane_negative", [](BspTree& tree) { tree.nodes[0].plane = -1; }, in_leaf1, around(in_leaf0, 10),
                true},
        PvsCase{"point_leaf_out_of_range",
                [](BspTree& tree) {
                    tree.leaf_clusters.resize(2);
                    tree.visibility_rows[2] = 0b100;
                },
                in_leaf2, around(in_leaf1, 10), true},
        // The box's walk skips what it cannot read and looks on.
        PvsCase{"box_leaf_out_of_range_goes_on", [](BspTree& tree) { tree.leaf_clusters.resize(2); }, in_leaf0,
                Box{{-60, -60, -5}, {-40, -40, 5}}, false},
        PvsCase{"box_node_out_of_range_goes_on",
                [](BspTree& tree) {
                    tree.nodes[1].children[1] = 9;  // the point's walk never comes here
                },
                in_leaf0, Box{{-60, -60, -5}, {-40, -10, 5}}, false},
        PvsCase{"bad_first_branch_then_a_visible_leaf", [](BspTree& tree) { tree.nodes[0].children[0] = 9; }, in_leaf2,
                Box{{-10, -60, -5}, {10, -40, 5}}, true},
        PvsCase{"box_plane_out_of_range_goes_on",
                [](BspTree& tree) {
                    tree.nodes.push_back(BspNode{5, {leaf(2), leaf(2)}});
                    tree.nodes[1].children[1] = 2;
                    tree.visibility_rows[1] = 0b110;
                },
                in_leaf1, Box{{-60, -60, -5}, {40, -10, 5}}, false}),
    [](const ::testing::TestParamInfo<PvsCase>& item) { return item.param.name; });

TEST(BoxInPvs, ANodeLoopEndsAndCountsAsVisible) {
    BspTree tree = three_leaf_tree();
    tree.nodes[1].children = {1, 0};  // points back at itself and the root
    const World world = world_with(std::move(tree));
    EXPECT_TRUE(box_in_pvs(world, in_leaf1, in_leaf0 - Vec3{1, 1, 1}, in_leaf0 + Vec3{1, 1, 1}));
    EXPECT_TRUE(box_in_pvs(world, in_leaf0, Vec3{-60, -60, -5}, Vec3{-40, 60, 5}));
    const PvsBox looping = pvs_box(world, Vec3{-60, -60, -5}, Vec3{-40, 60, 5});
    EXPECT_TRUE(looping.always_visible);
    EXPECT_TRUE(pvs_sees(world, pvs_viewer(world, in_leaf0), looping));
}

TEST(BoxInPvs, ABoxListsEachClusterItTouchesOnce) {
    BspTree tree = three_leaf_tree();
    tree.leaf_clusters = {0, 1, 1};
    const World world = world_with(std::move(tree));
    const PvsBox box = pvs_box(world, Vec3{-60, -60, -5}, Vec3{60, 60, 5});
    EXPECT_EQ(box.clusters, (std::vector<std::int32_t>{0, 1}));
    EXPECT_FALSE(box.always_visible);
    EXPECT_TRUE(pvs_viewer(world_with(std::nullopt), in_leaf0).sees_all);
    EXPECT_FALSE(pvs_viewer(world, in_leaf0).sees_all);
    EXPECT_EQ(pvs_viewer(world, in_leaf2).cluster, 1);
}

TEST(BoxInPvs, NoTreeSeesEverything) {
    const World square = square_world();
    ASSERT_FALSE(square.tree.has_value());
    EXPECT_TRUE(box_in_pvs(square, Vec3{0, 0, 26}, Vec3{900, 900, 0}, Vec3{930, 930, 56}));
    EXPECT_TRUE(box_in_pvs(world_with(std::nullopt), in_leaf0, in_leaf1, in_leaf1));
}

}  // namespace
}  // namespace varlo
