#include "world/square.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

const World& square() {
    static const World world = square_world();
    return world;
}

TEST(SquareWorld, IsNamedSquareAndHasOnlyBrushesAndSpawns) {
    const World& world = square();
    EXPECT_EQ(world.name, "square");
    EXPECT_EQ(world.brushes.size(), 5u);
    EXPECT_EQ(world.spawns.size(), 8u);
    EXPECT_TRUE(world.surfaces.empty());
    EXPECT_TRUE(world.lightmaps.empty());
    EXPECT_TRUE(world.jump_pads.empty());
    EXPECT_FALSE(world.tree.has_value());
}

struct SquareBrush {
    const char* name;
    float distances[6];
    Vec3 mins;
    Vec3 maxs;
};

TEST(SquareWorld, HasTheFloorAndFourWalls) {
    const SquareBrush expected[] = {
        {"floor", {1088, 1088, 1088, 1088, 0, 64}, {-1088, -1088, -64}, {1088, 1088, 0}},
        {"wall at +y", {1088, 1088, 1088, -1024, 512, -0.0f}, {-1088, 1024, 0}, {1088, 1088, 512}},
        {"wall at -y", {1088, 1088, -1024, 1088, 512, -0.0f}, {-1088, -1088, 0}, {1088, -1024, 512}},
        {"wall at +x", {1088, -1024, 1024, 1024, 512, -0.0f}, {1024, -1024, 0}, {1088, 1024, 512}},
        {"wall at -x", {-1024, 1088, 1024, 1024, 512, -0.0f}, {-1088, -1024, 0}, {-1024, 1024, 512}},
    };
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t b = 0; b < 5; ++b) {
        const Brush& brush = square().brushes[b];
        SCOPED_TRACE(expected[b].name);
        ASSERT_EQ(brush.planes.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(brush.planes[i].normal, normals[i]);
            EXPECT_EQ(brush.planes[i].distance, expected[b].distances[i]);
            EXPECT_EQ(std::signbit(brush.planes[i].distance), std::signbit(expected[b].distances[i])) << i;
        }
        EXPECT_TRUE(brush.side_flags.empty());
        EXPECT_EQ(brush.mins, expected[b].mins);
        EXPECT_EQ(brush.maxs, expected[b].maxs);
    }
}

TEST(SquareWorld, HasEightSpawnsOnACircleFacingTheCentre) {
    struct Expected {
        float x, y, yaw;
    };
    const Expected expected[8] = {
        {768, 0, 180},          {543.058f, 543.058f, 225},   {0, 768, 270},  {-543.058f, 543.058f, 315},
        {-768, 0, 0},           {-543.058f, -543.058f, 45},  {0, -768, 90},  {543.058f, -543.058f, 135},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const Spawn& spawn = square().spawns[i];
        EXPECT_NEAR(spawn.origin.x, expected[i].x, 0.0005f) << i;
        EXPECT_NEAR(spawn.origin.y, expected[i].y, 0.0005f) << i;
        EXPECT_EQ(spawn.origin.z, 25.0f) << i;
        EXPECT_EQ(spawn.yaw, expected[i].yaw) << i;
    }
}

TEST(SquareWorld, APlayerAtASpawnStandsJustAboveTheFloor) {
    const Vec3 mins{-15, -15, -24};
    const Vec3 maxs{15, 15, 32};
    for (const Spawn& spawn : square().spawns) {
        EXPECT_FALSE(square().trace(spawn.origin, spawn.origin, mins, maxs).start_solid);
        const TraceResult down = square().trace(spawn.origin, spawn.origin - Vec3{0, 0, 10}, mins, maxs);
        EXPECT_EQ(down.fraction, (1.0f - 0.125f) / 10.0f);
        EXPECT_EQ(down.normal, (Vec3{0, 0, 1}));
    }
}

TEST(SquareWorld, GridsAllFiveBrushesIn18By18Cells) {
    const BrushGrid& grid = square().grid;
    EXPECT_EQ(grid.origin, (Vec2{-1088, -1088}));
    EXPECT_EQ(grid.cols, 18);
    EXPECT_EQ(grid.rows, 18);
    ASSERT_EQ(grid.cells.size(), 324u);
    EXPECT_EQ(grid.first_cell, (std::vector<CellCoord>{{0, 0}, {0, 16}, {0, 0}, {16, 0}, {0, 0}}));
    auto cell = [&](int x, int y) { return grid.cells[static_cast<std::size_t>(y * 18 + x)]; };
    EXPECT_EQ(cell(0, 0), (std::vector<std::uint32_t>{0, 2, 4}));
    EXPECT_EQ(cell(17, 17), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(cell(16, 8), (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(cell(8, 8), (std::vector<std::uint32_t>{0}));
    std::vector<int> cells_per_brush(5, 0);
    for (const auto& list : grid.cells) {
        for (std::uint32_t b : list) ++cells_per_brush[b];
    }
    // A maximum on a cell border reaches into the next cell.
    EXPECT_EQ(cells_per_brush, (std::vector<int>{324, 36, 18, 34, 17}));
}

}  // namespace
}  // namespace varlo
