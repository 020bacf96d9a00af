#pragma once

// The window's two shapes outside exclusive fullscreen: an ordinary bordered
// window at a given outer rectangle, and a borderless one covering its whole
// display. All sizes are physical pixels and every rectangle is the outer
// window (client area plus the window manager's frame) as x, y, width,
// height. Which shape applies, and when, is the client's decision.
// Entry points: window_rect, centered_window_rect, centered_in_work_area,
// set_windowed_style, set_borderless_fullscreen.

#include <cstdint>

#include "platform/sdl/window.hpp"

namespace varlo {

struct WindowRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The client area grown by the frame's borders. Without a window manager
// (or before it framed the window) the borders count as 0; a window that
// is gone gives all zeros.
WindowRect window_rect(const Window& window);

// The outer rectangle whose client area is width x height, centred in the
// work area of the window's display (its usable bounds: the display less
// the panels). The frame is the window's current one.
WindowRect centered_window_rect(const Window& window, std::int32_t client_width, std::int32_t client_height);

// The centring itself: both halves truncate towards zero; a window taller
// than the work area starts at its top so its title bar stays reachable,
// while x is left as it falls, even left of the work area.
WindowRect centered_in_work_area(const WindowRect& work, std::int32_t outer_width, std::int32_t outer_height);

// Out of exclusive fullscreen, bordered and resizable, placed at the outer
// rectangle. A hidden window
// stays hidden and a shown one stays shown; refusals are ignored.
void set_windowed_style(const Window& window, const WindowRect& outer);

// Out of exclusive fullscreen, borderless, not resizable, over the full bounds of the window's display
// (panels included). Keeps the window's visibility; refusals are ignored.
void set_borderless_fullscreen(const Window& window);

}  // namespace varlo
