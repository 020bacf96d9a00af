// The beam's ribbon and start points: widths growing with the distance
// from the eye up to 6, the ribbon facing the eye, no ribbon along the
// line of sight, and the two start points from the view axes.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/md3_writer.hpp"
#include "varlo/camera/beam_geometry.hpp"

namespace varlo {
namespace {

// The tests compare the ribbon's six vertices and the start points with values worked out by hand
// or by a short formula. The eye is mostly at the origin or at a round position, which keeps those
// sums easy to follow. beam_ribbon() can return nothing, so its result is asserted before any
// vertex is read. Points are compared per axis within 1e-4 to allow for float rounding.
Vec3 at(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

void expect_near(Vec3 a, Vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST(BeamRibbon, WidthGrowsWithTheDistanceFromTheEye) {
    // The eye at the origin; the beam starts d ahead and runs 50 across.
    const struct {
        float distance;
        float start_width;
    } cases[] = {{100, 2}, {300, 6}, {400, 6}, {50, 1}, {1, 0.02f}};
    // Each side is 0.01 times the distance, at most 3, so the width is twice that: 100 gives 2,
    // 300 just reaches 6, and 400 stays at 6.
    for (const auto& c : cases) {
        const Vec3 start{c.distance, 0, 0};
        const Vec3 end{c.distance, 50, 0};
        const auto ribbon = beam_ribbon(start, end, {0, 0, 0});
        ASSERT_TRUE(ribbon) << c.distance;
        EXPECT_NEAR(length(at((*ribbon)[1].position) - at((*ribbon)[0].position)), c.start_width, 1e-4)
            << c.distance;
        // The end has its own distance and so its own width: for 100 ahead and 50 across it is
        // about 111.8 away and 2.24 wide. Vertices 2 and 5 are the corners there, as 0 and 1 are
        // at the start.
        const float end_width = std::min(0.01f * std::sqrt(c.distance * c.distance + 2500), 3.0f) * 2;
        EXPECT_NEAR(length(at((*ribbon)[2].position) - at((*ribbon)[5].position)), end_width, 1e-4) << c.distance;
    }
}

TEST(BeamRibbon, TwoTrianglesAcrossTheViewWithTheBeamLook) {
    const Vec3 start{100, -20, 0};
    const Vec3 end{100, 30, 0};
    const auto ribbon = beam_ribbon(start, end, {0, 0, 0});
    ASSERT_TRUE(ribbon);
    // n = normalise((end - start) x (eye - start)) = (0, 0, 1) here.
    const float ws = 0.01f * length(start);
    const float we = 0.01f * length(end);
    // The two triangles share the diagonal from the lower start corner to the upper end corner, so
    // vertices 3 and 4 repeat 0 and 2.
    const Vec3 corners[] = {start - Vec3{0, 0, ws}, start + Vec3{0, 0, ws}, end + Vec3{0, 0, we},
                            start - Vec3{0, 0, ws}, end + Vec3{0, 0, we}, end - Vec3{0, 0, we}};
    // All six vertices use the direction from the start to the eye, even those at the far end.
    const Vec3 d = normalize(Vec3{} - start);
    for (std::size_t i = 0; i < 6; ++i) {
        expect_near(at((*ribbon)[i].position), corners[i], "corner");
        expect_near(at((*ribbon)[i].normal), d, "normal towards the eye");
        EXPECT_EQ((*ribbon)[i].uv_layer, (std::array<float, 3>{0, 0, -1}));
        EXPECT_EQ((*ribbon)[i].colour, (std::array<float, 3>{0.25f, 0.45f, 1.0f}));
    }
}

TEST(BeamRibbon, NoneAlongTheLineOfSight) {
    // The ribbon's side direction is a cross product; in these four cases it is zero and has no
    // direction to normalise.
    EXPECT_FALSE(beam_ribbon({10, 0, 0}, {100, 0, 0}, {0, 0, 0})) << "pointing away from the eye";
    EXPECT_FALSE(beam_ribbon({100, 0, 0}, {10, 0, 0}, {0, 0, 0})) << "pointing at the eye";
    EXPECT_FALSE(beam_ribbon({0, 0, 0}, {100, 5, 0}, {0, 0, 0})) << "starting at the eye";
    EXPECT_FALSE(beam_ribbon({10, 0, 0}, {10, 0, 0}, {0, 0, 0})) << "no length";
}

TEST(BeamStart, PointsFromTheViewAxes) {
    const ViewAxes level = view_axes(90, 0);
    expect_near(level.forward, {0, 1, 0}, "forward");
    expect_near(level.right, {1, 0, 0}, "right");
    expect_near(level.up, {0, 0, 1}, "up");
    // Looking down, right stays level and up leans forward.
    const ViewAxes down = view_axes(30, 89);
    expect_near(down.right, view_axes(30, 0).right, "right looking down");
    EXPECT_NEAR(dot(down.up, view_axes(30, 0).forward), std::sin(89 * 3.14159265f / 180), 1e-5);

    const Vec3 eye{10, 20, 30};
    // The point lies 24 forward, 5 right and 6 down along the view axes.
    expect_near(eye_offset_point(eye, 0, 0), {10 + 24, 20 - 5, 30 - 6}, "yaw 0: right is -y");
    expect_near(eye_offset_point(eye, 90, 0), {10 + 5, 20 + 24, 30 - 6}, "yaw 90");
    const float h = std::sqrt(0.5f);
    // Forward is (h, 0, -h) and up is (h, 0, h) here, so 24 forward and 6 down give 24h - 6h = 18h
    // in x and -24h - 6h = -30h in z.
    expect_near(eye_offset_point(eye, 0, 45), {10 + 18 * h, 20 - 5, 30 - 30 * h}, "pitched 45 down");
    // The second numbers run opposite ways: the gun's 2 points right, the flash's -0.3 points
    // left, so together they are 2.3 to the right, or -y.
    expect_near(gun_muzzle_point(eye, 0, 0, {1, 2, 3}, {22.1f, -0.3f, 2.8f}), {10 + 23.1f, 20 - 2.3f, 30 + 5.8f},
                "gun plus flash offset");
}

TEST(BeamStart, TheFlashOffsetOfTheLightningGun) {
    expect_near(lightning_flash_offset(std::nullopt), {22.1f, -0.3f, 2.8f}, "no model loaded");
    testing::Md3Spec spec;
    // The first three numbers are the tag's position, the other nine its axes, here unrotated.
    spec.tags = {{{"tag_flash", {20, -1, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1}}}};
    const std::vector<std::uint8_t> bytes = testing::write_md3(spec);
    Result<Md3Model> gun = parse_md3(bytes);
    ASSERT_TRUE(gun) << gun.error();
    WeaponModel weapon;
    weapon.parts.push_back(PlayerPart{std::move(*gun), {}});
    expect_near(lightning_flash_offset(weapon), {20, -1, 3}, "its tag");
}

}  // namespace
}  // namespace varlo
