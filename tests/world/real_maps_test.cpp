// Real maps of the fetched free game data (see tests/support/test_data.hpp),
// read from their pk3; skipped when the data was not fetched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_data_map.hpp"
#include "tests/support/test_data.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

constexpr const char* patch_pk3 = "pak6-patch088.pk3";

const Vec3 player_mins{-15, -15, -24};
const Vec3 player_maxs{15, 15, 32};

struct RealMap {
    const char* name;
    std::size_t brushes;
    std::size_t surfaces;
    std::size_t drawn_patches;
    std::size_t lightmaps;
    std::size_t spawns;
    std::size_t jump_pads;
    std::size_t nodes;
    std::size_t leafs;
    std::size_t row_size;
    std::size_t clusters;
};

void PrintTo(const RealMap& map, std::ostream* out) { *out << map.name; }

// A tessellated patch is whole 81-vertex blocks of 384 indexes each.
bool is_patch_mesh(const Surface& surface) {
    return !surface.vertices.empty() && surface.vertices.size() % 81 == 0 &&
           surface.indexes.size() == surface.vertices.size() / 81 * 384;
}

std::optional<std::vector<std::uint8_t>> read_map_file(const std::string& name) {
    return testing::game_data_map_bytes(patch_pk3, name);
}

class RealMapLoad : public ::testing::TestWithParam<RealMap> {};

TEST_P(RealMapLoad, GivesTheMapsBrushesSurfacesEntitiesAndTree) {
    const RealMap& expected = GetParam();
    if (!testing::game_pk3(patch_pk3)) GTEST_SKIP() << testing::missing_game_data(patch_pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = read_map_file(expected.name);
    ASSERT_TRUE(bytes.has_value());
    const auto world = load_bsp(expected.name, *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());

    EXPECT_EQ(world->name, expected.name);
    EXPECT_EQ(world->brushes.size(), expected.brushes);
    EXPECT_EQ(world->surfaces.size(), expected.surfaces);
    std::size_t patches = 0;
    for (const Surface& surface : world->surfaces) patches += is_patch_mesh(surface) ? 1u : 0u;
    EXPECT_EQ(patches, expected.drawn_patches);
    EXPECT_EQ(world->lightmaps.size(), expected.lightmaps);
    for (const std::vector<std::uint8_t>& page : world->lightmaps) EXPECT_EQ(page.size(), lightmap_page_bytes);
    EXPECT_EQ(world->spawns.size(), expected.spawns);
    EXPECT_EQ(world->jump_pads.size(), expected.jump_pads);
    for (const JumpPad& pad : world->jump_pads) EXPECT_FALSE(pad.brushes.empty());
    ASSERT_TRUE(world->tree.has_value());
    EXPECT_EQ(world->tree->nodes.size(), expected.nodes);
    EXPECT_EQ(world->tree->leaf_clusters.size(), expected.leafs);
    EXPECT_EQ(world->tree->row_size, expected.row_size);
    EXPECT_EQ(world->tree->visibility_rows.size(), expected.clusters * expected.row_size);
    EXPECT_FALSE(world->grid.cells.empty());

    // Every spawn point is free and has a floor under it.
    for (const Spawn& spawn : world->spawns) {
        const TraceResult fall =
            world->trace(spawn.origin, spawn.origin - Vec3{0, 0, 1000}, player_mins, player_maxs);
        EXPECT_FALSE(fall.start_solid) << spawn.origin.x << " " << spawn.origin.y << " " << spawn.origin.z;
        EXPECT_LT(fall.fraction, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pak6, RealMapLoad,
    ::testing::Values(
        // Lightmaps and no patches.
        RealMap{"aggressor", 820, 961, 0, 3, 9, 0, 996, 1002, 56, 402},
        // 268 drawn patches, all solid: 756 world brushes and 34000 patch
        // triangles.
        RealMap{"pxlfan", 34756, 1682, 268, 10, 16, 3, 804, 817, 56, 387},
        RealMap{"delta", 68777, 1772, 0, 9, 17, 26, 754, 810, 64, 491},
        // Patches that collide (208 world brushes) but are never drawn.
        RealMap{"oa_ctf2", 67792, 1403, 0, 6, 14, 12, 419, 434, 40, 300},
        // 95 drawn patches of which only some are solid.
        RealMap{"pul1duel-oa", 26931, 3388, 95, 82, 14, 2, 1546, 1562, 88, 669},
        RealMap{"am_lavactf", 1396, 669, 0, 6, 0, 0, 667, 669, 32, 212}),
    [](const ::testing::TestParamInfo<RealMap>& item) {
        std::string name = item.param.name;
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

TEST(RealMapVersion, AVersion47CopyLoadsTheSameWorld) {
    if (!testing::game_pk3(patch_pk3)) GTEST_SKIP() << testing::missing_game_data(patch_pk3);
    std::optional<std::vector<std::uint8_t>> bytes = read_map_file("aggressor");
    ASSERT_TRUE(bytes.has_value());
    ASSERT_EQ((*bytes)[4], 46);
    (*bytes)[4] = 47;
    const auto world = load_bsp("aggressor", *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());
    EXPECT_EQ(world->brushes.size(), 820u);
    EXPECT_EQ(world->surfaces.size(), 961u);
    EXPECT_EQ(world->spawns.size(), 9u);
    EXPECT_EQ(world->spawns[0].origin, (Vec3{-576, 192, 161}));
    EXPECT_EQ(world->spawns[0].yaw, 90.0f);
    (*bytes)[4] = 45;
    const auto refused = load_bsp("aggressor", *bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(map_error_text(refused.error()), "unsupported map version 45 (46 and 47 work)");
}

TEST(RealMapJumpPads, DeltasFirstPadThrowsTowardsItsTarget) {
    if (!testing::game_pk3(patch_pk3)) GTEST_SKIP() << testing::missing_game_data(patch_pk3);
    const std::optional<std::vector<std::uint8_t>> bytes = read_map_file("delta");
    ASSERT_TRUE(bytes.has_value());
    const auto world = load_bsp("delta", *bytes);
    ASSERT_TRUE(world) << map_error_text(world.error());
    ASSERT_EQ(world->jump_pads.size(), 26u);
    const JumpPad& pad = world->jump_pads[0];
    EXPECT_EQ(pad.centre, (Vec3{380.5f, 276.5f, 0.75f}));
    EXPECT_EQ(pad.target, (Vec3{4384, 277.5f, 60.5f}));
    ASSERT_EQ(pad.brushes.size(), 1u);
    // A player stepping onto the pad touches its trigger brush.
    const BrushTrace touch = trace_brush(pad.brushes[0], pad.centre + Vec3{0, 0, 100}, pad.centre, player_mins,
                                         player_maxs);
    EXPECT_NE(touch.kind, BrushTrace::Kind::Miss);
}

}  // namespace
}  // namespace varlo
