#include "varlo/ui_step/demo_view_mode.hpp"

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(DemoViewMode, FollowsTheDemoCamera) {
    const struct {
        bool camera_active, server_demo, following, third_person;
        std::uint8_t view;
    } cases[] = {
        {false, false, true, true, 0},   // the camera off is the recorded view
        {false, false, false, false, 0},
        {false, true, false, false, 3},  // a server demo has no recorded view
        {false, true, true, true, 2},
        {true, false, false, false, 3},
        {true, false, true, false, 1},
        {true, false, true, true, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(demo_view_mode(c.camera_active, c.server_demo, c.following, c.third_person), c.view)
            << c.camera_active << c.server_demo << c.following << c.third_person;
    }
}

}  // namespace
}  // namespace varlo
