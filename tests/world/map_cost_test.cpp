// What a map file may cost is bounded by its size: crafted files that repeat
// one patch's shared control points or file huge brushes everywhere are
// refused before the curves or the grid are made, while a brush the map
// leaves open is filed as far as the grid goes instead of refusing the map.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ibsp_writer.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using testing::IbspMap;

constexpr ShaderFlags solid{0, 0x1};

// `repeats` surface records, all one solid 3 x 3 patch over the same nine
// control points: 81 vertices and 128 brushes each from 104 bytes.
IbspMap shared_curves(int repeats) {
    IbspMap map;
    map.shaders = {solid};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            WorldVertex v;
            v.position = {static_cast<float>(32 * c), static_cast<float>(32 * r), 0};
            v.normal = {0, 0, 1};
            map.vertices.push_back(v);
        }
    }
    for (int i = 0; i < repeats; ++i) {
        map.surfaces.push_back({.shader = 0, .type = 2, .first_vertex = 0, .vertex_count = 9, .lightmap = -1,
                                .patch_width = 3, .patch_height = 3});
    }
    return map;
}

// One brush in model 0 from the given planes.
IbspMap one_brush(const std::vector<Plane>& planes, int copies = 1) {
    IbspMap map;
    map.shaders = {solid};
    map.planes = planes;
    for (std::size_t s = 0; s < planes.size(); ++s) map.brush_sides.push_back({static_cast<std::int64_t>(s), 0});
    for (int i = 0; i < copies; ++i) map.brushes.push_back({0, static_cast<std::int32_t>(planes.size()), 0});
    map.models = {{{}, {}, 0, copies}};
    return map;
}

std::vector<Plane> box_planes(float half_x, float half_y) {
    return {{{1, 0, 0}, half_x}, {{-1, 0, 0}, half_x}, {{0, 1, 0}, half_y},
            {{0, -1, 0}, half_y}, {{0, 0, 1}, 0},       {{0, 0, -1}, 16}};
}

void expect_too_large(const std::vector<std::uint8_t>& file) {
    const auto world = load_bsp("crafted", file);
    ASSERT_FALSE(world);
    EXPECT_TRUE(std::holds_alternative<MapError::TooLarge>(world.error().reason));
    EXPECT_EQ(map_error_text(world.error()),
              "map is too large for its file size (its brushes or curves would take too much memory)");
}

TEST(MapCost, CurvesSharingControlPointsAreCountedBeforeTheyAreMade) {
    const auto few = load_bsp("crafted", testing::write_ibsp(shared_curves(100)));
    ASSERT_TRUE(few) << map_error_text(few.error());
    EXPECT_EQ(few->brushes.size(), 100u * 128u);
    expect_too_large(testing::write_ibsp(shared_curves(400)));
}

TEST(MapCost, GridEntriesAreCountedBeforeTheCellsAreMade) {
    // 1,000 x 1,000 units: 64 cells for one brush, 6,400 for a hundred copies.
    const auto hundred = load_bsp("crafted", testing::write_ibsp(one_brush(box_planes(500, 500), 100)));
    ASSERT_TRUE(hundred) << map_error_text(hundred.error());
    EXPECT_EQ(hundred->grid.cols * hundred->grid.rows, 64);
    // The whole grid's reach, over a million cells, from a few hundred bytes.
    expect_too_large(testing::write_ibsp(one_brush(box_planes(65536, 65536))));
    expect_too_large(testing::write_ibsp(one_brush(box_planes(4096, 4096), 40)));
}

TEST(MapCost, ABrushLeftOpenIsFiledToTheGridsEdge) {
    // No +x side, and a sloping top whose face runs out past the grid's reach.
    const Vec3 slope{0.3f, 0, 0.954f};
    const std::vector<Plane> open{{{-1, 0, 0}, 64}, {{0, 1, 0}, 64}, {{0, -1, 0}, 64}, {slope, 20000}, {{0, 0, -1}, 16}};
    const auto world = load_bsp("crafted", testing::write_ibsp(one_brush(open)));
    ASSERT_TRUE(world) << map_error_text(world.error());
    ASSERT_EQ(world->brushes.size(), 1u);
    EXPECT_GT(world->brushes[0].maxs.x, grid_coordinate_limit);
    EXPECT_EQ(world->grid.cols, 513);
    for (const float x : {0.0f, 60000.0f}) {
        const TraceResult down = world->trace({x, 0, 30000}, {x, 0, -100}, {}, {});
        EXPECT_LT(down.fraction, 1.0f) << x;
        EXPECT_EQ(down.normal, slope) << x;
    }
}

}  // namespace
}  // namespace varlo
