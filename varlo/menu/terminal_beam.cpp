/*
 * Computes and paints a jittering line from the menu prompt to a widget. Each frame
 * draw_terminal_beam asks aim_terminal_beam for start, target and style, hands them to beam_shape
 * for the points and draws the result. The strike is the one thing kept between frames, in the
 * context's storage under beam_strike_id. The geometry has no memory: its randomness is seeded
 * from the clock, so the same inputs give the same beam.
 */
#include "varlo/menu/terminal_beam.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "ui/menu_prompt.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

// A xorshift generator. A state of zero would stay zero for good, so whoever seeds it must give a
// nonzero value.
struct Jitter {
    std::uint64_t s = 0;

    void step() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
    }
    // The top 24 bits as a fraction in [0, 1).
    static float fraction(std::uint64_t value) { return static_cast<float>(value >> 40) * 0x1p-24f; }
    // One step, then a value in [-1, 1).
    float next_signed() {
        step();
        return fraction(s) * 2.0f - 1.0f;
    }
};

std::uint64_t saturate_count(double value) {
    // Casting a NaN or out-of-range double to an integer is undefined, so those cases are settled
    // before the cast; the upper bound is 2^64.
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

std::vector<ImVec2> strand(Jitter& jitter, ImVec2 start, ImVec2 d, ImVec2 normal, ImVec2 end, int n, float amplitude,
                           float scale) {
    std::vector<ImVec2> points;
    points.reserve(static_cast<std::size_t>(n) + 1);
    points.push_back(start);
    for (int k = 1; k < n; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(n);
        const float r = jitter.next_signed() * scale;
        // The sine is 0 at the ends and 1 in the middle, so the strand swings widest halfway: with
        // n = 4, amplitude 9 and scale 1, the point at k = 2 can move up to 9 units either way.
        const float offset = std::sin(f * std::numbers::pi_v<float>) * r * amplitude;
        points.emplace_back(start.x + f * d.x + offset * normal.x, start.y + f * d.y + offset * normal.y);
    }
    points.push_back(end);
    return points;
}

float area(const ImRect& rect) { return std::max(rect.GetWidth(), 0.0f) * std::max(rect.GetHeight(), 0.0f); }

}  // namespace

int beam_segments(float length) {
    const float whole = std::floor(length / 14.0f);
    // Written as a negation so that a NaN length also ends up at 2. A length of 100 gives
    // floor(7.14) = 7 segments.
    if (!(whole >= 2.0f)) return 2;
    return whole >= 80.0f ? 80 : static_cast<int>(whole);
}

BeamShape beam_shape(ImVec2 start, const ImRect& target, BeamStyle style, double input_time, float since_strike) {
    const ImVec2 end(target.Min.x, (target.Min.y + target.Max.y) * 0.5f);
    const ImVec2 d(end.x - start.x, end.y - start.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    ImVec2 normal(-d.y, d.x);
    // A beam of no length keeps a zero normal, which avoids a division by zero.
    if (length != 0.0f) normal = ImVec2(normal.x / length, normal.y / length);
    const bool strike = style == BeamStyle::strike;
    const float width = strike ? 2.5f : 1.2f;
    const float amplitude = strike ? 9.0f : 5.0f;
    const int n = beam_segments(length);
    // Times within the same thirtieth of a second share a seed, so the shape holds still between
    // jitters at higher frame rates: 2.01 s and 2.03 s both count as 60. The final | 1 keeps the
    // state from being zero.
    Jitter jitter{(saturate_count(input_time * 30.0) * 0x9e3779b97f4a7c15ull) | 1u};

    BeamShape shape;
    shape.core_width = width;
    shape.glow_width = 3.0f * width;
    shape.core = strand(jitter, start, d, normal, end, n, amplitude, 1.0f);
    shape.glow = strand(jitter, start, d, normal, end, n, amplitude, 0.6f);
    if (!strike) return shape;
    // Half a step decides the flash, so it flickers from frame to frame.
    jitter.s ^= jitter.s << 13;
    jitter.s ^= jitter.s >> 7;
    shape.flash = (jitter.s & 1u) == 0;
    jitter.s ^= jitter.s << 17;
    // Falls from 1 at the strike to 0 at a quarter of a second, for example 0.6 at 0.1 s, so the
    // sparks shrink toward their inner ends.
    const float fade = 1.0f - 4.0f * since_strike;
    for (int i = 0; i < 8; ++i) {
        jitter.step();
        const std::uint64_t a = jitter.s;
        jitter.step();
        const std::uint64_t b = jitter.s;
        jitter.step();
        const std::uint64_t c = jitter.s;
        ImVec2 direction(Jitter::fraction(a) * 2.0f - 1.0f, Jitter::fraction(b) * 2.0f - 1.0f);
        const float direction_length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
        if (direction_length > 0.0f) direction = ImVec2(direction.x / direction_length, direction.y / direction_length);
        const float spark_length = 6.0f + 14.0f * Jitter::fraction(c);
        const ImVec2 from(end.x + 3.0f * direction.x, end.y + 3.0f * direction.y);
        const ImVec2 to(from.x + direction.x * spark_length * fade, from.y + direction.y * spark_length * fade);
        shape.sparks.push_back({from, to});
    }
    return shape;
}

ImGuiID beam_strike_id() { return ImHashStr("terminal beam shaft"); }

const ui::WidgetRecord* beam_hover_target(const ui::FrameWidgets& widgets, ImGuiID prompt_field) {
    const auto eligible = [&](const ui::WidgetRecord& record) {
        return record.senses_clicks && record.id != prompt_field;
    };
    const ui::WidgetRecord* hover = nullptr;
    for (const ui::WidgetRecord& record : widgets.widgets) {
        if (!record.hovered || !eligible(record)) continue;
        if (hover == nullptr || area(record.rect) < area(hover->rect)) hover = &record;
    }
    if (hover != nullptr || !widgets.focused) return hover;
    for (const ui::WidgetRecord& record : widgets.widgets) {
        // The search ends at the focused widget even when it is not eligible, so focus in the
        // prompt's own field gives no target.
        if (record.id == *widgets.focused) return eligible(record) ? &record : nullptr;
    }
    return nullptr;
}

std::optional<BeamAim> aim_terminal_beam(ui::UiContext& context, Instant now) {
    const ui::BeamAnchor anchor = context.data<ui::BeamAnchor>(ui::beam_anchor_id());
    if (anchor.frame != static_cast<std::uint64_t>(context.frame_number()) || anchor.field_id == 0) return std::nullopt;
    const auto prompt_field = static_cast<ImGuiID>(anchor.field_id);
    const ImVec2 start(anchor.x, anchor.y);
    const ui::FrameWidgets& widgets = ui::frame_widgets(context);
    const ui::WidgetRecord* hover = beam_hover_target(widgets, prompt_field);

    BeamStrike& strike = context.data<BeamStrike>(beam_strike_id());
    for (const ui::WidgetRecord& record : widgets.widgets) {
        if (record.clicked && record.senses_clicks && record.id != prompt_field) {
            // Keeps a copy of the rectangle, so the strike holds its target even when the widget
            // moves or is gone in later frames. A new click restarts the age.
            strike = BeamStrike{now, record.rect};
            break;
        }
    }
    if (strike.at) {
        const float age = std::chrono::duration<float>(time_since(now, *strike.at)).count();
        if (age < beam_strike_seconds) return BeamAim{start, strike.rect, BeamStyle::strike, age};
    }
    if (hover != nullptr) return BeamAim{start, hover->rect, BeamStyle::hover, 0.0f};
    return std::nullopt;
}

void draw_terminal_beam(ui::UiContext& context, Instant now) {
    const std::optional<BeamAim> aim = aim_terminal_beam(context, now);
    if (!aim) return;
    const BeamShape shape = beam_shape(aim->start, aim->target, aim->style, context.imgui()->Time, aim->since_strike);
    ImDrawList& layer = *ImGui::GetForegroundDrawList();
    // The false keeps this clip from being narrowed by the one already set, so the beam can cross
    // the whole display.
    layer.PushClipRect(ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize, false);
    layer.AddPolyline(shape.core.data(), static_cast<int>(shape.core.size()), beam_core_colour, ImDrawFlags_None,
                      shape.core_width);
    layer.AddPolyline(shape.glow.data(), static_cast<int>(shape.glow.size()), beam_glow_colour, ImDrawFlags_None,
                      shape.glow_width);
    if (shape.flash) layer.AddRectFilled(aim->target.Min, aim->target.Max, beam_flash_colour);
    for (const BeamSpark& spark : shape.sparks) layer.AddLine(spark.from, spark.to, beam_core_colour, 1.0f);
    layer.PopClipRect();
}

}  // namespace varlo
