#pragma once

// The console's views: the console window's contents (the loading line
// while a connection attempt runs, the output lines following the newest,
// the "]" input row whose field holds the keyboard focus) and the game
// menu's console tab (the same output in the body text style). Both lay out
// only the rows inside the visible part of their scroll area.
// Entry points: console_window, console_tab, loading_line_text.

#include <deque>
#include <optional>
#include <string>

#include "common/console.hpp"
#include "ui/toolkit.hpp"

namespace varlo {

inline constexpr ImU32 console_line_colour = IM_COL32(220, 220, 220, 255);
inline constexpr ImU32 loading_line_colour = IM_COL32(255, 255, 0, 255);
inline constexpr float loading_line_size = 15.0f;

// "loading 1.2 s  (esc: cancel)".
std::string loading_line_text(float seconds);

// Fills the current window (the console window) for one frame.
void console_window(ui::UiContext& context, std::optional<float> loading_seconds, std::string& input,
                    Console& console);

// The console tab's body over the current area.
void console_tab(ui::UiContext& context, const std::deque<std::string>& lines);

}  // namespace varlo
