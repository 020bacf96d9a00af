// The visibility walks a place remembers (pvs_viewer_of_place,
// pvs_box_of_place) against the plain walks: players moving a few units a
// tick on every map of the free game data, crossing node planes on a small
// tree, sitting exactly on them, and places shared by two worlds.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"
#include "world/pvs.hpp"

namespace varlo {
namespace {

constexpr const char* maps_pk3 = "pak6-patch088.pk3";

const Vec3 box_mins{-15, -15, -24};
const Vec3 standing_maxs{15, 15, 32};
const Vec3 crouched_maxs{15, 15, 16};
const Vec3 eye_offset{0, 0, 26};

void expect_same(const PvsViewer& remembered, const PvsViewer& plain, const std::string& where) {
    EXPECT_EQ(remembered.sees_all, plain.sees_all) << where;
    if (!plain.sees_all) {
        EXPECT_EQ(remembered.cluster, plain.cluster) << where;
    }
}

void expect_same(const PvsBox& remembered, const PvsBox& plain, const std::string& where) {
    EXPECT_EQ(remembered.clusters, plain.clusters) << where;
    EXPECT_EQ(remembered.always_visible, plain.always_visible) << where;
}

// One place's point and box as the pass asks for them, against the plain
// walks.
void expect_place_answers(const World& world, std::size_t place, const Vec3& origin, bool crouched,
                          const std::string& where) {
    const Vec3 eye = origin + eye_offset;
    const Vec3 maxs = origin + (crouched ? crouched_maxs : standing_maxs);
    expect_same(pvs_viewer_of_place(world, place, eye), pvs_viewer(world, eye), where + " eye");
    expect_same(pvs_box_of_place(world, place, origin + box_mins, maxs), pvs_box(world, origin + box_mins, maxs),
                where + " box");
}

class MapPvsPlaces : public ::testing::TestWithParam<std::string> {};

TEST_P(MapPvsPlaces, MovingPlayersGetThePlainAnswers) {
    if (!testing::game_pk3(maps_pk3)) GTEST_SKIP() << testing::missing_game_data(maps_pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(maps_pk3, GetParam());
    ASSERT_TRUE(bytes);
    const auto world = load_bsp(GetParam(), *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());
    ASSERT_TRUE(world->tree.has_value());
    std::vector<Vec3> starts;
    for (const Spawn& spawn : world->spawns) starts.push_back(spawn.origin);
    if (starts.empty()) starts.push_back(Vec3{0, 0, 0});

    // Sixteen players walking a few units a tick, the way a pass sees them,
    // now and then crouching or jumping a long way, so most walks are
    // remembered ones and the rest cross into other leaves.
    constexpr std::size_t places = 16;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> tick_move(-6, 6);
    std::uniform_real_distribution<float> far_move(-400, 400);
    std::uniform_int_distribution<int> chance(0, 99);
    std::vector<Vec3> origins(places);
    std::vector<bool> crouched(places, false);
    for (std::size_t p = 0; p < places; ++p) origins[p] = starts[p % starts.size()];
    for (int tick = 0; tick < 400; ++tick) {
        for (std::size_t p = 0; p < places; ++p) {
            const int roll = chance(random);
            if (roll < 2) {
                origins[p] = origins[p] + Vec3{far_move(random), far_move(random), far_move(random) / 4};
            } else if (roll < 5) {
                crouched[p] = !crouched[p];
            } else {
                origins[p] = origins[p] + Vec3{tick_move(random), tick_move(random), tick_move(random) / 3};
            }
            expect_place_answers(*world, p, origins[p], crouched[p],
                                 GetParam() + " tick " + std::to_string(tick) + " place " + std::to_string(p));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DataMaps, MapPvsPlaces, ::testing::ValuesIn(testing::game_data_map_names(maps_pk3)),
                         [](const ::testing::TestParamInfo<std::string>& item) {
                             return testing::map_test_name(item.param);
                         });

constexpr std::int32_t leaf(std::int32_t index) { return -index - 1; }

// Leaves cut by x = 0, then y = 0 behind it: clusters 0, 1 and 2.
BspTree crossing_tree(float x_plane) {
    BspTree tree;
    tree.planes = {Plane{{1, 0, 0}, x_plane}, Plane{{0, 1, 0}, 0}};
    tree.nodes = {BspNode{0, {leaf(0), 1}}, BspNode{1, {leaf(1), leaf(2)}}};
    tree.leaf_clusters = {0, 1, 2};
    tree.row_size = 1;
    tree.visibility_rows = {0b101, 0b010, 0b111};
    return tree;
}

World world_with(BspTree tree) {
    World world = *World::build("pvs places", {}, {}, {}, {}, {});
    world.tree = std::move(tree);
    return world;
}

TEST(PvsPlaces, PointsAndBoxesStepAcrossAndOntoNodePlanes) {
    const World world = world_with(crossing_tree(0));
    // From front to back of x = 0 in quarter units, at y on either side and
    // on y = 0, so a walk is remembered, then must be left at the plane, and
    // points and box faces land exactly on both planes.
    for (const float y : {-1.0f, 0.0f, 1.0f}) {
        for (float x = 2; x >= -2; x -= 0.25f) {
            const std::string where = "x " + std::to_string(x) + " y " + std::to_string(y);
            const Vec3 point{x, y, 0};
            expect_same(pvs_viewer_of_place(world, 3, point), pvs_viewer(world, point), where);
            // A box whose faces sit on the planes at x = ±1.
            const Vec3 mins{x - 1, y - 1, -1};
            const Vec3 maxs{x + 1, y + 1, 1};
            expect_same(pvs_box_of_place(world, 3, mins, maxs), pvs_box(world, mins, maxs), where);
        }
    }
}

TEST(PvsPlaces, APlaceAskedOnTwoWorldsAnswersForEach) {
    // The same tree shape with its first plane moved: a point between the
    // two planes is in another leaf on each world.
    const World near_world = world_with(crossing_tree(0));
    const World far_world = world_with(crossing_tree(10));
    ASSERT_NE(near_world.build_number, far_world.build_number);
    const Vec3 point{5, 5, 0};
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(pvs_viewer_of_place(near_world, 0, point).cluster, 0);
        EXPECT_EQ(pvs_viewer_of_place(far_world, 0, point).cluster, 1);
        const PvsBox near_box = pvs_box_of_place(near_world, 0, point - Vec3{1, 1, 1}, point + Vec3{1, 1, 1});
        const PvsBox far_box = pvs_box_of_place(far_world, 0, point - Vec3{1, 1, 1}, point + Vec3{1, 1, 1});
        EXPECT_EQ(near_box.clusters, std::vector<std::int32_t>{0});
        EXPECT_EQ(far_box.clusters, std::vector<std::int32_t>{1});
    }
    // A world without a build number (made by hand) and one without a tree
    // are walked plainly every time.
    World unnumbered = world_with(crossing_tree(10));
    unnumbered.build_number = 0;
    EXPECT_EQ(pvs_viewer_of_place(unnumbered, 0, point).cluster, 1);
    unnumbered.tree = crossing_tree(0);
    EXPECT_EQ(pvs_viewer_of_place(unnumbered, 0, point).cluster, 0);
    // Places past the last one kept are walked plainly too.
    for (const std::size_t far_place : {most_pvs_places, std::size_t{1} << 62}) {
        EXPECT_EQ(pvs_viewer_of_place(near_world, far_place, point).cluster, 0);
        EXPECT_EQ(pvs_viewer_of_place(far_world, far_place, point).cluster, 1);
        EXPECT_EQ(pvs_box_of_place(far_world, far_place, point, point).clusters, std::vector<std::int32_t>{1});
    }
    World treeless = world_with(crossing_tree(0));
    treeless.tree.reset();
    EXPECT_TRUE(pvs_viewer_of_place(treeless, 0, point).sees_all);
    EXPECT_TRUE(pvs_box_of_place(treeless, 0, point, point).clusters.empty());
}

TEST(PvsPlaces, ADamagedTreeGetsThePlainAnswersEveryTime) {
    // Node 1 points back at node 0: a point behind x = 0 and y = 0 loops.
    BspTree looping = crossing_tree(0);
    looping.nodes[1].children = {leaf(1), 0};
    const World world = world_with(std::move(looping));
    const Vec3 point{-5, -5, 0};
    for (int round = 0; round < 3; ++round) {
        expect_same(pvs_viewer_of_place(world, 1, point), pvs_viewer(world, point), "looping point");
        const PvsBox box = pvs_box_of_place(world, 1, point - Vec3{1, 1, 1}, point + Vec3{1, 1, 1});
        expect_same(box, pvs_box(world, point - Vec3{1, 1, 1}, point + Vec3{1, 1, 1}), "looping box");
        EXPECT_TRUE(box.always_visible);
    }
}

}  // namespace
}  // namespace varlo
