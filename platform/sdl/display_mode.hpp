#pragma once

// Exclusive fullscreen at a chosen resolution: set_display_mode picks the
// display's mode nearest a requested size and hands it to SDL as the mode
// the window takes in exclusive fullscreen (which the renderer's
// set_fullscreen enters); without a request the window goes back to the
// desktop mode. SDL gives the display its desktop mode back whenever the
// window leaves fullscreen or the program quits, so no switch outlives us.
//
// Only modes of 4 bytes per pixel count ("32 bits"): X11 reports its RGB888
// modes as 24 bits per pixel, stored in 4 bytes, so a test of the bit count
// would refuse every mode of an ordinary X display.
//
// Failure texts: "no monitor" (the window's display cannot be found), "the
// monitor lists no modes" (none of 4 bytes per pixel), "the display refused
// {w}x{h} ({SDL's text})".
// Entry points: pick_display_mode, set_display_mode; DisplayControl is the
// seam to the system (SDL's own in the program, a fake in tests).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/result.hpp"
#include "platform/sdl/window.hpp"

namespace varlo {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bytes_per_pixel = 0;
    std::int32_t refresh_hz = 0;  // 0 when the display does not say
    std::uint32_t pixel_format = 0;  // the system's own code, handed back unchanged
};

using DisplaySize = std::pair<std::uint32_t, std::uint32_t>;

// Among the 4-byte modes, the one with the least |width - w| + |height - h|;
// equal distances go to the higher refresh rate, full ties to the earlier
// mode. None when no mode has 4 bytes per pixel.
std::optional<std::size_t> pick_display_mode(std::span<const DisplayMode> modes, DisplaySize request);

// What set_display_mode needs of the window's display.
class DisplayControl {
public:
    virtual ~DisplayControl() = default;
    // False when the window's display cannot be found.
    virtual bool has_display() = 0;
    virtual std::vector<DisplayMode> modes() = 0;
    // The mode the window takes in exclusive fullscreen; the system's text
    // when it refuses.
    virtual Status use_mode(const DisplayMode& mode) = 0;
    // Back to the desktop mode; cannot fail.
    virtual void use_desktop_mode() = 0;
    // The display's size in its current mode; none when it cannot be read.
    virtual std::optional<DisplaySize> display_size() = 0;
};

// With a request: the chosen mode's size (which may differ from the
// request). Without one: the display's size once the desktop mode is back.
// A failure changes nothing.
Result<DisplaySize> set_display_mode(DisplayControl& display, std::optional<DisplaySize> request);

// The same over SDL for the window's display.
Result<DisplaySize> set_display_mode(const Window& window, std::optional<DisplaySize> request);

}  // namespace varlo
