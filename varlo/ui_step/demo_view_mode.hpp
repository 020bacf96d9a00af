#pragma once

// Which camera the replay viewer marks while a demo plays: the recording
// player's own view while the demo camera is off (a server demo has none),
// else following in first or third person, or flying free.
// Entry point: demo_view_mode.

#include <cstdint>

namespace varlo {

// recorded 0, first person 1, third person 2, free 3. `following`: a
// followed player is watched, as this frame's view settled it.
std::uint8_t demo_view_mode(bool camera_active, bool server_demo, bool following, bool third_person);

}  // namespace varlo
