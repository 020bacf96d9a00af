#pragma once

// A headless toolkit for tests: a UiContext (no window, no GPU) run one
// frame at a time at 640 x 480 pixels; the body builds the frame's widgets.

#include <functional>
#include <vector>

#include "ui/toolkit.hpp"

namespace varlo::ui::testing {

inline UiFrameOutput run_frame(UiContext& context, std::vector<InputEvent> events, const std::function<void()>& body,
                               float pixels_per_point = 1.0f) {
    context.begin_frame(events, 640, 480, pixels_per_point, 1.0f / 60.0f);
    body();
    return context.end_frame();
}

}  // namespace varlo::ui::testing
