#pragma once

// The in-game overlays' view of one frame, made from the client's HUD
// record and its scoreboard state.
// Entry point: overlay_view.

#include "varlo/menu/overlay_view.hpp"

namespace varlo {

struct ClientApp;

OverlayView overlay_view(const ClientApp& app);

}  // namespace varlo
