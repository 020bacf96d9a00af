/*
 * Turns camera flags into one number; third_person counts only while following a player.
 */
#include "varlo/main/demo_view_mode.hpp"

namespace varlo {

std::uint8_t demo_view_mode(const SpectatorCamera& camera, bool third_person) {
    if (!camera.active) return 0;
    if (!camera.follows_player) return 3;
    return third_person ? 2 : 1;
}

}  // namespace varlo
