#pragma once

// Turns one SDL event into its entry of the frame's WindowState: motion into
// raw deltas and the cursor, buttons, the wheel in notches, keys as
// virtual-key codes, typed text, size, focus and quit. A size, focus or close
// report of another window (the renderer's hidden helper window) is not this
// window's and changes nothing. The pump feeds every
// event through record_window_event; tests feed synthesised events for what
// a display server cannot produce (half notches, control characters).

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/sdl/window_state.hpp"

namespace varlo {

// The window's drawable size in pixels, read when a size report arrives.
using DrawableSize = std::function<std::pair<std::uint32_t, std::uint32_t>()>;

// `window_id` is the window's SDL_GetWindowID.
void record_window_event(WindowState& state, const SDL_Event& event, std::uint32_t window_id,
                         const DrawableSize& drawable_size);

}  // namespace varlo
