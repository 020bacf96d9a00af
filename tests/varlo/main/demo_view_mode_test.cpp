#include "varlo/main/demo_view_mode.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(DemoViewMode, FollowsTheDemoCamera) {
    SpectatorCamera camera;
    EXPECT_EQ(demo_view_mode(camera, true), 0) << "the camera off is the recorded view";
    camera.active = true;
    EXPECT_EQ(demo_view_mode(camera, false), 3);
    camera.follows_player = true;
    EXPECT_EQ(demo_view_mode(camera, false), 1);
    EXPECT_EQ(demo_view_mode(camera, true), 2);
}

}  // namespace
}  // namespace varlo
