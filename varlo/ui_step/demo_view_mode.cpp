/*
 * Following matters only with the camera active or a server demo, third_person only while
 * following.
 */
#include "varlo/ui_step/demo_view_mode.hpp"

namespace varlo {

std::uint8_t demo_view_mode(bool camera_active, bool server_demo, bool following, bool third_person) {
    if (!camera_active && !server_demo) return 0;
    if (!following) return 3;
    return third_person ? 2 : 1;
}

}  // namespace varlo
