#pragma once

// The menus' windows: a title, an optional close button, movable or fixed,
// placed by a pivot (0,0 its top-left corner, 0.5,0.5 its centre) at a
// position on first use (or every frame when fixed), a default and minimum
// size, resizable or not, and optionally the terminal frame (inner margin 8,
// black at alpha 225, a border of 1 in grey 90). What the frame of drawing
// gives back: whether the window was drawn, whether its close button was
// pressed, and its outer rectangle.
// Entry points: WindowSpec, WindowResult, draw_window, terminal_frame.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>

namespace varlo::ui {

struct WindowFrame {
    float inner_margin = 8.0f;
    ImU32 fill = IM_COL32(0, 0, 0, 225);
    float border_width = 1.0f;
    ImU32 border = IM_COL32(90, 90, 90, 255);
};

inline constexpr WindowFrame terminal_frame{};

struct WindowSpec {
    std::string title;
    bool close_button = false;
    bool movable = true;
    ImVec2 position{};
    ImVec2 pivot{};
    ImVec2 default_size{};
    ImVec2 min_size{};
    bool resizable = true;
    std::optional<WindowFrame> frame;
};

struct WindowResult {
    bool drawn = false;          // the window was begun and not collapsed
    bool close_pressed = false;  // its close button was pressed this frame
    ImRect outer;                // the outer rectangle when drawn
};

WindowResult draw_window(const WindowSpec& spec, const std::function<void()>& body);

}  // namespace varlo::ui
