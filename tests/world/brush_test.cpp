/*
 * Checks brushes built from a box or from planes: their planes, bounds, side flags and face
 * polygons, and the clipping of a polygon by a plane. A plane is a normal and a distance, and a
 * point p lies behind it when dot(normal, p) is at most the distance; a brush is the space behind
 * its planes. Most tests build a brush, ask brush_faces for its polygons and compare these, or the
 * bounds, with values worked out by hand. Face lists are also compared by address, since callers
 * of one brush must share one list, even when their first calls run at once.
 */
#include "world/brush.hpp"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// The tolerance holds for each axis on its own, not for the distance between the points.
void expect_near(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Negative when the polygon runs clockwise seen from the side the normal
// points to.
float winding(const BrushFace& face) {
    const std::vector<Vec3>& p = face.points;
    float sum = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec3& a = p[i];
        const Vec3& b = p[(i + 1) % p.size()];
        const Vec3& c = p[(i + 2) % p.size()];
        // Each corner adds its turn along the normal. On the +x face of the box from -1 to 1, the
        // edges (0, 0, -2) and (0, -2, 0) have the cross product (-4, 0, 0), so the four corners
        // sum to -16. The indices wrap round to close the polygon, and an empty one gives 0.
        sum += dot(cross(b - a, c - b), face.normal);
    }
    return sum;
}

TEST(BrushFromBox, HasSixAxisPlanesInOrder) {
    const Brush brush = Brush::from_box({-1, -2, 0}, {4, 5, 6});
    // The upper side comes before the lower on each axis. A lower side faces the negative way, so
    // its distance is the negated corner: mins.y of -2 gives 2.
    const std::vector<Plane> expected{{{1, 0, 0}, 4},  {{-1, 0, 0}, 1}, {{0, 1, 0}, 5},
                                      {{0, -1, 0}, 2}, {{0, 0, 1}, 6},  {{0, 0, -1}, 0}};
    ASSERT_EQ(brush.planes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(brush.planes[i].normal, expected[i].normal) << i;
        // This also passes for 0 against -0, so the sign of the last distance is checked
        // separately.
        EXPECT_EQ(brush.planes[i].distance, expected[i].distance) << i;
    }
    // The negated zero of a lower corner at 0 stays a negative zero.
    EXPECT_TRUE(std::signbit(brush.planes[5].distance));
    EXPECT_TRUE(brush.side_flags.empty());
    EXPECT_EQ(brush.mins, (Vec3{-1, -2, 0}));
    EXPECT_EQ(brush.maxs, (Vec3{4, 5, 6}));
}

TEST(BrushFaces, OfAUnitBoxAreSixClockwiseSquares) {
    const Brush brush = Brush::from_box({-1, -1, -1}, {1, 1, 1});
    const std::vector<BrushFace>& faces = brush_faces(brush);
    ASSERT_EQ(faces.size(), 6u);
    // Each face is the square of the box's corners on its plane.
    const std::vector<std::vector<Vec3>> expected{
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}},
        {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
        {{1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, -1, 1}},
        {{-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    };
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i].normal, brush.planes[i].normal) << i;
        // Order counts here: the same square started from another corner would fail.
        EXPECT_EQ(faces[i].points, expected[i]) << i;
        EXPECT_LT(winding(faces[i]), 0) << i;
    }
}

TEST(BrushFaces, AreComputedOnceAndShared) {
    const Brush brush = Brush::from_box({0, 0, 0}, {64, 64, 64});
    const std::vector<BrushFace>* first = &brush_faces(brush);
    // Compares addresses: an equal list built anew would not do.
    EXPECT_EQ(&brush_faces(brush), first);
}

TEST(BrushFaces, ConcurrentFirstCallersSeeTheSameList) {
    for (int round = 0; round < 20; ++round) {
        // A new brush each round, so that every round has its own first call to race for.
        const Brush brush = Brush::from_box({-8, -8, -8}, {8, 8, 8});
        std::vector<const std::vector<BrushFace>*> seen(8, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            // t is captured by value because the loop goes on changing it. Each thread writes only
            // its own slot of a vector sized beforehand, and the slots are read only after the
            // joins.
            threads.emplace_back([&, t] { seen[t] = &brush_faces(brush); });
        }
        for (std::thread& thread : threads) thread.join();
        for (const auto* list : seen) {
            EXPECT_EQ(list, seen[0]);
            EXPECT_EQ(list->size(), 6u);
        }
    }
}

TEST(BrushFaces, OfACopyMatchTheOriginal) {
    Brush original = Brush::from_box({0, 0, 0}, {32, 16, 8});
    original.side_flags = {7};
    const std::vector<BrushFace>& faces = brush_faces(original);
    // Copied after the original's faces were asked for. The copy's faces must match in value;
    // their address is left open.
    const Brush copy = original;
    EXPECT_EQ(copy.side_flags, original.side_flags);
    const std::vector<BrushFace>& copied = brush_faces(copy);
    ASSERT_EQ(copied.size(), faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(copied[i].normal, faces[i].normal);
        EXPECT_EQ(copied[i].points, faces[i].points);
    }
}

TEST(BrushFromPlanes, BoundsTheFacePoints) {
    // The last plane reads -z <= -8, so z is at least 8 and the box runs from (0, -32, 8) to (64,
    // 32, 16).
    const Brush brush = Brush::from_planes(
        {{{1, 0, 0}, 64}, {{-1, 0, 0}, 0}, {{0, 1, 0}, 32}, {{0, -1, 0}, 32}, {{0, 0, 1}, 16}, {{0, 0, -1}, -8}});
    EXPECT_EQ(brush_faces(brush).size(), 6u);
    expect_near(brush.mins, {0, -32, 8}, 0.01f);
    expect_near(brush.maxs, {64, 32, 16}, 0.01f);
    EXPECT_TRUE(brush.side_flags.empty());
}

TEST(BrushFromPlanes, BoundsASlantedSide) {
    // A wedge: the unit cube cut by the plane x + z <= 1.
    const float s = std::sqrt(0.5f);
    // The last plane is x + z <= 1 scaled by s on both sides, which makes its normal unit length,
    // as s * s + s * s is 1.
    const Brush brush = Brush::from_planes({{{1, 0, 0}, 1},
                                            {{-1, 0, 0}, 0},
                                            {{0, 1, 0}, 1},
                                            {{0, -1, 0}, 0},
                                            {{0, 0, 1}, 1},
                                            {{0, 0, -1}, 0},
                                            {{s, 0, s}, s}});
    const std::vector<BrushFace>& faces = brush_faces(brush);
    // The +x and +z planes touch the wedge only along an edge.
    EXPECT_EQ(faces.size(), 5u);
    expect_near(brush.mins, {0, 0, 0}, 0.01f);
    // The bounds still reach 1 on x and z, through the wedge's edges at x = 1, z = 0 and at x = 0,
    // z = 1.
    expect_near(brush.maxs, {1, 1, 1}, 0.01f);
}

TEST(BrushFromPlanes, EnclosingNothingHasNoFacesAndEmptyBounds) {
    // Empty bounds are inside out: mins is the largest finite float and maxs its negative, so mins
    // exceeds maxs on every axis.
    const Vec3 empty_mins{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    const Vec3 empty_maxs{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    // x <= -1 and x >= 1 at once.
    const Brush apart = Brush::from_planes({{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}});
    EXPECT_TRUE(brush_faces(apart).empty());
    EXPECT_EQ(apart.mins, empty_mins);
    EXPECT_EQ(apart.maxs, empty_maxs);

    // No planes leave space unlimited, yet this must give the same empty result as planes that
    // contradict each other.
    const Brush none = Brush::from_planes({});
    EXPECT_TRUE(brush_faces(none).empty());
    EXPECT_EQ(none.mins, empty_mins);
    EXPECT_EQ(none.maxs, empty_maxs);
}

TEST(BrushSideFlag, IsZeroPastTheList) {
    Brush brush = Brush::from_box({0, 0, 0}, {1, 1, 1});
    // Two flags for six planes: index 2 is still a valid plane, but the first without a flag.
    brush.side_flags = {5, 6};
    EXPECT_EQ(brush.side_flag(1), 6u);
    EXPECT_EQ(brush.side_flag(2), 0u);
}

struct ClipCase {
    // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    Plane plane;
    std::vector<Vec3> expected;
};

// GoogleTest finds this through the namespace of ClipCase and prints the name in place of the raw
// bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipPolygon : public testing::TestWithParam<ClipCase> {};

TEST_P(ClipPolygon, KeepsThePartBehindThePlane) {
    const std::vector<Vec3> square{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    EXPECT_EQ(clip_polygon(square, GetParam().plane), GetParam().expected);
}

// In the corner case the plane is x + y <= 3: the corner (2, 2) has the sum 4 and gives way to the
// cuts (2, 1) and (1, 2). Points exactly on a plane are kept, so a square touching it from the
// front leaves just two points.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipPolygon,
    testing::Values(
        ClipCase{"half", {{1, 0, 0}, 1}, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}},
        ClipCase{"all_behind", {{1, 0, 0}, 5}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        ClipCase{"edge_on_plane_adds_no_point", {{1, 0, 0}, 2}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}},
        ClipCase{"only_the_edge_on_the_plane_survives", {{1, 0, 0}, 0}, {{0, 0, 0}, {0, 2, 0}}},
        ClipCase{"all_in_front", {{1, 0, 0}, -1}, {}},
        ClipCase{"corner_cut_gives_five_points", {{1, 1, 0}, 3}, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 2, 0}}}),
    [](const testing::TestParamInfo<ClipCase>& item) { return std::string(item.param.name); });

}  // namespace
}  // namespace varlo
