// The eye, the third-person camera and the projection: the view heights,
// the camera stopping at walls, the field-of-view clamp and the matrix
// giving exactly the clip coordinates the rules state.

#include "varlo/camera/view_camera.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "varlo/camera/beam_geometry.hpp"
#include "world/brush.hpp"

namespace varlo {
namespace {

World world_of(std::vector<Brush> brushes) { return *World::build("camera", std::move(brushes), {}, {}, {}, {}); }

std::array<float, 4> clip_of(const Matrix4& m, Vec3 p) {
    std::array<float, 4> clip{};
    for (std::size_t c = 0; c < 4; ++c) clip[c] = p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c];
    return clip;
}

TEST(ViewEye, LockedComesBeforeCrouchedAndTheStepDropLowersOnlyZ) {
    struct Case {
        const char* name;
        bool locked;
        bool crouched;
        float drop;
        float z;
    };
    for (const Case& c : {Case{"standing", false, false, 0, 126}, Case{"crouched", false, true, 0, 112},
                          Case{"locked and crouched", true, true, 0, 84}, Case{"step drop 9", false, false, 9, 117}}) {
        MoveState view;
        view.origin = {10, 20, 100};
        view.locked = c.locked;
        view.crouched = c.crouched;
        const Vec3 eye = view_eye_point(view, c.drop);
        EXPECT_EQ(eye.x, 10) << c.name;
        EXPECT_EQ(eye.y, 20) << c.name;
        EXPECT_EQ(eye.z, c.z) << c.name;
    }
}

TEST(ThirdPersonCamera, OffIsTheEyeOpenGoesBackAHundredAndAWallStopsIt) {
    const World open = world_of({Brush::from_box({-1000, -1000, -20}, {1000, 1000, -10})});
    const Vec3 eye{0, 0, 50};
    EXPECT_EQ(third_person_camera(open, eye, 0, 0, false), eye);
    const Vec3 back = third_person_camera(open, eye, 0, 0, true);
    EXPECT_NEAR(back.x, -100, 1e-3);
    EXPECT_NEAR(back.z, 78, 1e-3);

    // A wall whose face is 50 units behind the pivot: the 4-unit box stops
    // against it.
    const World walled = world_of({Brush::from_box({-80, -200, -200}, {-50, 200, 200})});
    const Vec3 stopped = third_person_camera(walled, eye, 0, 0, true);
    EXPECT_NEAR(stopped.x, -46, 0.2);
    EXPECT_GT(stopped.x, -50 + 3.9);
}

TEST(ThirdPersonCamera, APivotInsideABrushIsTheCameraAndLookingDownGoesUp) {
    const World solid = world_of({Brush::from_box({-50, -50, 60}, {50, 50, 100})});
    EXPECT_EQ(third_person_camera(solid, {0, 0, 50}, 0, 0, true), (Vec3{0, 0, 78}));

    const World open = world_of({Brush::from_box({-1000, -1000, -20}, {1000, 1000, -10})});
    const Vec3 above = third_person_camera(open, {0, 0, 50}, 0, 89, true);
    EXPECT_NEAR(above.z, 78 + 100 * std::sin(89 * 3.14159265f / 180), 1e-2);
    EXPECT_NEAR(above.x, -100 * std::cos(89 * 3.14159265f / 180), 1e-2);
}

TEST(FieldOfView, ClampsTo10And170) {
    EXPECT_EQ(field_of_view(5), 10);
    EXPECT_EQ(field_of_view(200), 170);
    EXPECT_EQ(field_of_view(0), 10);  // a text that is no number reads as 0
    EXPECT_EQ(field_of_view(std::nanf("")), 10);
    EXPECT_EQ(field_of_view(110), 110);
}

TEST(ViewProjection, GivesTheStatedClipCoordinates) {
    const Vec3 camera{100, -50, 30};
    const float yaw = 30, pitch = 20, aspect = 16.0f / 9.0f;
    const Matrix4 m = view_projection(camera, yaw, pitch, 90, aspect);
    const ViewAxes axes = view_axes(yaw, pitch);
    const float v = std::atan(std::tan(45 * 3.14159265f / 180) / aspect);
    const float f = std::cos(v) / std::sin(v);
    for (const Vec3 p : {Vec3{300, 10, 0}, Vec3{-20, 40, 90}, Vec3{100, -50, 30}}) {
        const Vec3 q = p - camera;
        const auto clip = clip_of(m, p);
        EXPECT_NEAR(clip[0], f / aspect * dot(axes.right, q), 1e-3);
        EXPECT_NEAR(clip[1], f * dot(axes.up, q), 1e-3);
        EXPECT_NEAR(clip[2], 1.0002443f * dot(axes.forward, q) - 4.000977f, 2e-3);
        EXPECT_NEAR(clip[3], dot(axes.forward, q), 1e-3);
    }
    // The near plane at depth 0, the far plane at depth 1.
    const auto near_point = clip_of(m, camera + axes.forward * 4);
    EXPECT_NEAR(near_point[2] / near_point[3], 0, 1e-5);
    const auto far_point = clip_of(m, camera + axes.forward * 16384);
    EXPECT_NEAR(far_point[2] / far_point[3], 1, 1e-5);
}

TEST(ViewProjection, ATwoToOneWindowAt90SeesAbout53DegreesHigh) {
    const Matrix4 m = view_projection({0, 0, 0}, 0, 0, 90, 2);
    // The top edge of the view: clip y = w where up . q / d . q = tan(v).
    const float tan_v = 1 / m[9];  // row 2 (z) of clip y is f
    EXPECT_NEAR(2 * std::atan(tan_v) * 180 / 3.14159265f, 53.13f, 0.01f);
    // Horizontally 90: a point 45 degrees to the right lands on the edge.
    const auto clip = clip_of(m, {100, -100, 0});
    EXPECT_NEAR(clip[0] / clip[3], 1, 1e-5);
}

}  // namespace
}  // namespace varlo
