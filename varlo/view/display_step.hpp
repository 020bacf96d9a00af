#pragma once

// The window's look, decided at the head of every frame: an ordinary window
// while the game menu is up, and in a game the look r_windowmode asks for
// (borderless over the monitor, exclusive fullscreen at the desktop's or an
// r_resolution mode, or a 1280 x 720 window). A change of the wanted look
// is applied once; while exclusive fullscreen is wanted it is left when the
// window loses the focus and taken again when the focus comes back. The
// swap chain's and the display mode's part is varlo/display's.
// Its records are WindowMode and DisplayStep (records/view_records.hpp).
// Entry points: window_mode_of, resolution_of, menu_size, display_step,
// leave_display_modes.

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/sdl/window_modes.hpp"
#include "varlo/view/records/view_records.hpp"

namespace varlo {

struct ClientApp;

// r_windowmode exactly "fullscreen" (with r_resolution's reading) or exactly
// "windowed"; any other text is borderless.
WindowMode window_mode_of(std::string_view r_windowmode, std::string_view r_resolution);

// "W x H" after trimming and lowering, each side trimmed again and read as
// an unsigned decimal, 320..16384 by 200..16384; anything else is the
// desktop's mode.
DisplayRequest resolution_of(std::string_view r_resolution);

// 900 x 540 scaled by the window's DPI over 96, each truncated.
std::pair<std::uint32_t, std::uint32_t> menu_size(float dpi_scale);

// Decides the frame's look, applies a change, keeps exclusive fullscreen.
void display_step(ClientApp& app);

// Leaves exclusive fullscreen and gives the monitor its desktop mode back
// when it was changed; run before the renderer goes.
void leave_display_modes(ClientApp& app);

}  // namespace varlo
