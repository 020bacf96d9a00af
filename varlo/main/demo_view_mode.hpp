#pragma once

// Which camera the replay viewer marks while a demo plays: the recording
// player's own view while the demo camera is off, else following in first
// or third person, or flying free. Entry point: demo_view_mode.

#include <cstdint>

#include "varlo/main/server_view.hpp"

namespace varlo {

// recorded 0, first person 1, third person 2, free 3.
std::uint8_t demo_view_mode(const SpectatorCamera& camera, bool third_person);

}  // namespace varlo
