#include "world/patch.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// A grid of control points, point (column c, row r) at r x width + c, with
// distinct positions, lightmap coordinates and colours so that each vertex
// shows which points it was made from.
std::vector<WorldVertex> control_grid(int width, int height) {
    std::vector<WorldVertex> points;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            WorldVertex v;
            v.position = {static_cast<float>(16 * c), static_cast<float>(16 * r), static_cast<float>((c * r) % 3 * 8)};
            v.lightmap_u = static_cast<float>(c) / 4;
            v.lightmap_v = static_cast<float>(r) / 4;
            v.normal = {0, 0, 1};
            v.colour = {static_cast<std::uint8_t>(10 * c), static_cast<std::uint8_t>(10 * r), 200, 255};
            points.push_back(v);
        }
    }
    return points;
}

void expect_same_vertex(const WorldVertex& a, const WorldVertex& b) {
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.lightmap_u, b.lightmap_u);
    EXPECT_EQ(a.lightmap_v, b.lightmap_v);
    EXPECT_EQ(a.normal, b.normal);
    EXPECT_EQ(a.colour, b.colour);
}

TEST(TessellatePatch, AThreeByThreePatchIsOneBlockThroughItsCorners) {
    const std::vector<WorldVertex> points = control_grid(3, 3);
    const Surface mesh = tessellate_patch(points, 3, 3, true, 7);
    EXPECT_TRUE(mesh.has_lightmap);
    EXPECT_EQ(mesh.lightmap, 7u);
    ASSERT_EQ(mesh.vertices.size(), 81u);
    ASSERT_EQ(mesh.indexes.size(), 384u);
    expect_same_vertex(mesh.vertices[0], points[0]);
    expect_same_vertex(mesh.vertices[8], points[2]);
    expect_same_vertex(mesh.vertices[72], points[6]);
    expect_same_vertex(mesh.vertices[80], points[8]);
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indexes.begin(), mesh.indexes.begin() + 6),
              (std::vector<std::uint32_t>{0, 9, 1, 1, 9, 10}));
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indexes.end() - 3, mesh.indexes.end()),
              (std::vector<std::uint32_t>{71, 79, 80}));
}

TEST(TessellatePatch, TheMiddleVertexIsTheWeightedCentre) {
    const std::vector<WorldVertex> points = control_grid(3, 3);
    const float weights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    Vec3 centre;
    float u = 0;
    float v = 0;
    for (int i = 0; i < 9; ++i) {
        centre = centre + (weights[i] / 16) * points[static_cast<std::size_t>(i)].position;
        u += weights[i] / 16 * points[static_cast<std::size_t>(i)].lightmap_u;
        v += weights[i] / 16 * points[static_cast<std::size_t>(i)].lightmap_v;
    }
    const WorldVertex middle = tessellate_patch(points, 3, 3, false, 0).vertices[40];
    EXPECT_FLOAT_EQ(middle.position.x, centre.x);
    EXPECT_FLOAT_EQ(middle.position.y, centre.y);
    EXPECT_FLOAT_EQ(middle.position.z, centre.z);
    EXPECT_FLOAT_EQ(middle.lightmap_u, u);
    EXPECT_FLOAT_EQ(middle.lightmap_v, v);
    EXPECT_EQ(middle.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(middle.colour, (std::array<std::uint8_t, 4>{10, 10, 200, 255}));
}

TEST(TessellatePatch, AFiveByThreePatchIsTwoBlocksSideBySide) {
    const std::vector<WorldVertex> points = control_grid(5, 3);
    const Surface mesh = tessellate_patch(points, 5, 3, false, 0);
    ASSERT_EQ(mesh.vertices.size(), 162u);
    ASSERT_EQ(mesh.indexes.size(), 768u);
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indexes.begin() + 384, mesh.indexes.begin() + 387),
              (std::vector<std::uint32_t>{81, 90, 82}));
    // The second block starts at control column 2 and shares that edge.
    expect_same_vertex(mesh.vertices[81], points[2]);
    expect_same_vertex(mesh.vertices[81 + 8], points[4]);
    expect_same_vertex(mesh.vertices[81 + 80], points[14]);
    expect_same_vertex(mesh.vertices[8], mesh.vertices[81]);
}

TEST(TessellatePatch, AThreeByFivePatchIsTwoBlocksOneAboveTheOther) {
    const std::vector<WorldVertex> points = control_grid(3, 5);
    const Surface mesh = tessellate_patch(points, 3, 5, false, 0);
    ASSERT_EQ(mesh.vertices.size(), 162u);
    expect_same_vertex(mesh.vertices[81], points[6]);
    expect_same_vertex(mesh.vertices[161], points[14]);
}

TEST(TessellatePatch, ColourChannelsRoundHalvesUp) {
    std::vector<WorldVertex> points = control_grid(3, 3);
    // Along the first row at the middle step the weights are 1/4, 1/2, 1/4.
    points[0].colour = {127, 128, 0, 0};
    points[1].colour = {128, 127, 0, 0};
    points[2].colour = {127, 128, 0, 0};
    const WorldVertex v = tessellate_patch(points, 3, 3, false, 0).vertices[4];
    EXPECT_EQ(v.colour[0], 128);
    EXPECT_EQ(v.colour[1], 128);
}

TEST(TessellatePatch, SizesThatAreNotOddOrTooFewPointsGiveNoMesh) {
    const std::vector<WorldVertex> points = control_grid(5, 5);
    for (const auto& [width, height] : {std::pair{4, 3}, {3, 4}, {2, 2}, {1, 3}, {3, 1}, {-3, -3}, {0, 0}}) {
        const Surface mesh = tessellate_patch(points, width, height, true, 3);
        EXPECT_TRUE(mesh.vertices.empty()) << width << " x " << height;
        EXPECT_TRUE(mesh.indexes.empty()) << width << " x " << height;
        EXPECT_TRUE(mesh.has_lightmap);
        EXPECT_EQ(mesh.lightmap, 3u);
    }
    EXPECT_TRUE(tessellate_patch(std::span(points).first(14), 5, 3, false, 0).vertices.empty());
}

// A flat 64 x 64 patch in the plane z = 0 whose normals point up.
std::vector<WorldVertex> flat_patch(Vec3 normal) {
    std::vector<WorldVertex> points;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            WorldVertex v;
            v.position = {static_cast<float>(32 * c), static_cast<float>(32 * r), 0};
            v.normal = normal;
            points.push_back(v);
        }
    }
    return points;
}

TEST(PatchBrushes, AFlatPatchGivesOneThinBrushPerTriangleBelowIt) {
    const std::vector<Brush> brushes = patch_brushes(tessellate_patch(flat_patch({0, 0, 1}), 3, 3, false, 0));
    ASSERT_EQ(brushes.size(), 128u);
    for (const Brush& brush : brushes) {
        ASSERT_EQ(brush.planes.size(), 11u);
        EXPECT_EQ(brush.planes[0].normal, (Vec3{0, 0, 1}));
        EXPECT_EQ(brush.planes[0].distance, 0.0f);
        EXPECT_EQ(brush.planes[1].normal, (Vec3{0, 0, -1}));
        EXPECT_EQ(brush.planes[1].distance, 4.0f);
        EXPECT_EQ(brush.mins.z, -4.0f);
        EXPECT_EQ(brush.maxs.z, 0.0f);
        EXPECT_TRUE(brush.side_flags.empty());
        EXPECT_GE(brush.mins.x, 0.0f);
        EXPECT_LE(brush.maxs.x, 64.0f);
    }
    // The first triangle (0, 9, 1) covers the corner square's lower half.
    EXPECT_EQ(brushes[0].mins, (Vec3{0, 0, -4}));
    EXPECT_EQ(brushes[0].maxs, (Vec3{8, 8, 0}));
}

TEST(PatchBrushes, TheBrushLiesBehindTheSideTheNormalsFace) {
    const std::vector<Brush> brushes = patch_brushes(tessellate_patch(flat_patch({0, 0, -1}), 3, 3, false, 0));
    ASSERT_EQ(brushes.size(), 128u);
    for (const Brush& brush : brushes) {
        EXPECT_EQ(brush.planes[0].normal, (Vec3{0, 0, -1}));
        EXPECT_EQ(brush.mins.z, 0.0f);
        EXPECT_EQ(brush.maxs.z, 4.0f);
    }
}

TEST(PatchBrushes, CoincidentControlPointsGiveNoBrushButStillAMesh) {
    std::vector<WorldVertex> points(9);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i].position = {5, 6, 7};
        points[i].normal = i % 2 == 0 ? Vec3{0, 0, 2} : Vec3{2, 0, 0};
    }
    const Surface mesh = tessellate_patch(points, 3, 3, false, 0);
    ASSERT_EQ(mesh.vertices.size(), 81u);
    EXPECT_TRUE(patch_brushes(mesh).empty());
    // At the corner only point (0, 0) counts; in the middle the weighted
    // normals sum to (1, 0, 1), scaled to unit length.
    EXPECT_EQ(mesh.vertices[0].normal, (Vec3{0, 0, 1}));
    const Vec3 middle = mesh.vertices[40].normal;
    EXPECT_FLOAT_EQ(middle.x, 0.70710677f);
    EXPECT_EQ(middle.y, 0.0f);
    EXPECT_FLOAT_EQ(middle.z, 0.70710677f);
}

TEST(PatchBrushes, ZeroNormalsAverageToZero) {
    std::vector<WorldVertex> points = flat_patch({0, 0, 0});
    const Surface mesh = tessellate_patch(points, 3, 3, false, 0);
    EXPECT_EQ(mesh.vertices[40].normal, Vec3{});
}

}  // namespace
}  // namespace varlo
