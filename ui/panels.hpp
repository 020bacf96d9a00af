#pragma once

// Panels around a central area, for a toolkit without docking: a root area
// covering the whole screen, from which bottom, top, left and right panels
// take their strips in the order they are drawn, the central area holding
// what is left. A top or bottom panel is as high as its contents were in
// the frame before, never lower than its minimum; a side panel keeps its
// width between frames and, when resizable, the player drags its inner edge
// (the toolkit's splitter), never below the minimum.
// Entry points: RootArea, PanelSpec, RootArea::panel, RootArea::central.

#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "ui/toolkit.hpp"

namespace varlo::ui {

enum class PanelSide : std::uint8_t { top, bottom, left, right };

struct PanelSpec {
    std::string id;
    PanelSide side = PanelSide::top;
    float min_size = 20.0f;      // height of a top or bottom panel, width of a side one
    float default_size = 20.0f;  // a side panel's first width
    bool resizable = false;
};

class RootArea {
public:
    // An undecorated window over the whole display; ended by the destructor.
    explicit RootArea(UiContext& context);
    ~RootArea();
    RootArea(const RootArea&) = delete;
    RootArea& operator=(const RootArea&) = delete;

    void panel(const PanelSpec& spec, const std::function<void()>& body);
    void central(const std::function<void()>& body);

    // What is left for the next panel, screen points.
    ImRect remaining() const { return remaining_; }
    UiContext& context() { return context_; }

private:
    UiContext& context_;
    ImRect remaining_;
};

}  // namespace varlo::ui
