#pragma once

// The game menu's lightning beam: from the end of the prompt's "varlo>"
// label to the clickable widget under the pointer (else the one holding the
// keyboard focus), jittering 30 times a second, and after a click a brighter
// strike on the clicked widget with a flickering flash and sparks for a
// quarter of a second, however the pointer moves. The shape is a pure
// function of its inputs (beam_shape); draw_terminal_beam picks start, target
// and style from the frame's widgets and paints the shape on the foreground.
// Entry points: BeamStyle, BeamShape, beam_shape, beam_segments,
// beam_hover_target, aim_terminal_beam, draw_terminal_beam, BeamStrike,
// beam_strike_id.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

enum class BeamStyle : std::uint8_t { hover, strike };

inline constexpr float beam_strike_seconds = 0.25f;
inline constexpr ImU32 beam_core_colour = IM_COL32(255, 255, 255, 255);
inline constexpr ImU32 beam_glow_colour = IM_COL32(138, 168, 255, 50);
inline constexpr ImU32 beam_flash_colour = IM_COL32(255, 255, 255, 70);

struct BeamSpark {
    ImVec2 from;
    ImVec2 to;
};

struct BeamShape {
    std::vector<ImVec2> core;  // n + 1 points, start to end
    std::vector<ImVec2> glow;  // the same count, jittered less
    float core_width = 0.0f;
    float glow_width = 0.0f;
    bool flash = false;             // strike only: the struck rectangle lit this frame
    std::vector<BeamSpark> sparks;  // strike only: eight
};

// Segments of a beam `length` units long: one per 14 units, 2 to 80.
int beam_segments(float length);

// The beam from `start` to the middle of `target`'s left edge. `input_time`
// is the toolkit's clock in seconds and seeds the jitter; `since_strike` is
// the strike's age in seconds (strike style only).
BeamShape beam_shape(ImVec2 start, const ImRect& target, BeamStyle style, double input_time, float since_strike);

// The last click on a clickable widget: when, and that widget's rectangle.
struct BeamStrike {
    std::optional<Instant> at;
    ImRect rect;
};

// Storage id of the strike record ("terminal beam shaft").
ImGuiID beam_strike_id();

// The clickable widget the beam points at by hover: the smallest hovered one
// (the first of equal ones), else the focused one; never the prompt's field.
const ui::WidgetRecord* beam_hover_target(const ui::FrameWidgets& widgets, ImGuiID prompt_field);

// Where this frame's beam goes and how.
struct BeamAim {
    ImVec2 start;
    ImRect target;
    BeamStyle style = BeamStyle::hover;
    float since_strike = 0.0f;  // seconds, strike style
};

// This frame's aim: none unless the prompt wrote the beam's start in this
// frame with a field id; a click on a clickable widget becomes the strike
// record, which wins for a quarter of a second; else the hover target.
std::optional<BeamAim> aim_terminal_beam(ui::UiContext& context, Instant now);

// The beam of this frame, after the menu's panels, on the foreground.
void draw_terminal_beam(ui::UiContext& context, Instant now);

}  // namespace varlo
