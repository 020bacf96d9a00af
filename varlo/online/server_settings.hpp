#pragma once

// The two settings the server must know of the player, sent once per change
// on each ServerView while following a server: whether the player wants
// competitive fights, and the mouse sensitivity others see in the tab menu.
// During a demo they are remembered but not sent. Entry points:
// sens_dpi, send_settings.

#include <cstdint>

namespace varlo {

struct ClientApp;

// The dpi cvar as sent: rounded half away from zero, at least 1, at most
// the u32 range; 1 for a value that is not a number.
std::uint32_t sens_dpi(float dpi);

void send_settings(ClientApp& app);

}  // namespace varlo
