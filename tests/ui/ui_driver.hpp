#pragma once

// Drives a headless UiContext like a player would: frames on a fake clock
// (each frame a fixed step later), key presses and typed text fed into the
// next frame, and widgets found in the recorder by label or id and clicked
// at their centre (a press in one frame, the release in the next), so tests
// never name coordinates.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo::ui::testing {

class UiDriver {
public:
    static constexpr std::chrono::milliseconds frame_step{16};

    explicit UiDriver(std::uint32_t width = 1280, std::uint32_t height = 720)
        : context(UiContext::create()), width_(width), height_(height) {}

    // One frame: the queued input, the body, the frame's end; the clock
    // moves one step first.
    UiFrameOutput frame(const std::function<void(UiContext&, Instant)>& body) {
        now += frame_step;
        std::vector<InputEvent> events = std::move(queued_);
        queued_.clear();
        queued_.insert(queued_.end(), release_next_.begin(), release_next_.end());
        release_next_.clear();
        context.begin_frame(events, width_, height_, 1.0f, std::chrono::duration<float>(frame_step).count());
        body(context, now);
        return context.end_frame();
    }

    void press(Key key) {
        queued_.emplace_back(std::in_place_type<KeyPress>, KeyPress{key, true, false, {}});
        release_next_.emplace_back(std::in_place_type<KeyPress>, KeyPress{key, false, false, {}});
    }
    void type(std::string text) { queued_.emplace_back(std::in_place_type<TextEvent>, TextEvent{std::move(text)}); }
    void point_at(ImVec2 at) { queued_.emplace_back(std::in_place_type<PointerMoved>, PointerMoved{at.x, at.y}); }
    void wheel(float lines) { queued_.emplace_back(std::in_place_type<WheelEvent>, WheelEvent{0.0f, lines}); }

    // Clicks the widget drawn last frame under this label (or id): the
    // pointer moves to its centre and presses in the next frame, releases
    // in the one after.
    template <typename LabelOrId>
    void click(LabelOrId which) {
        const WidgetRecord* widget = find_widget(context, which);
        ASSERT_NE(widget, nullptr) << "no such widget in the last frame";
        click_at(widget->rect.GetCenter());
    }

    // A press held until release_at, for drags.
    void press_at(ImVec2 at) {
        queued_.emplace_back(std::in_place_type<PointerMoved>, PointerMoved{at.x, at.y});
        queued_.emplace_back(std::in_place_type<PointerButton>, PointerButton{at.x, at.y, 0, true});
    }
    void release_at(ImVec2 at) { queued_.emplace_back(std::in_place_type<PointerButton>, PointerButton{at.x, at.y, 0, false}); }

    // For the toolkit's own buttons, which no recorder sees.
    void click_at(ImVec2 centre) {
        queued_.emplace_back(std::in_place_type<PointerMoved>, PointerMoved{centre.x, centre.y});
        queued_.emplace_back(std::in_place_type<PointerButton>, PointerButton{centre.x, centre.y, 0, true});
        release_next_.emplace_back(std::in_place_type<PointerButton>, PointerButton{centre.x, centre.y, 0, false});
    }

    // Whether the last frame drew a widget with this label.
    bool shows(std::string_view label) { return find_widget(context, label) != nullptr; }

    UiContext context;
    Instant now{};

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<InputEvent> queued_;
    std::vector<InputEvent> release_next_;
};

}  // namespace varlo::ui::testing
