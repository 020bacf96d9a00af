// The terminal beam: its shape as a function of start, target, style and
// clock (segments, seed, jitter, widths, sparks), the choice of target from
// the frame's widgets, the strike that outlasts the pointer, and the start
// record that must come from this frame.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/ui/ui_driver.hpp"
#include "ui/menu_prompt.hpp"
#include "varlo/menu/terminal_beam.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

// A target whose left edge's middle is `end`.
ImRect target_at(ImVec2 end) { return ImRect(ImVec2(end.x, end.y - 5.0f), ImVec2(end.x + 40.0f, end.y + 5.0f)); }

TEST(BeamShape, SegmentsFollowTheLengthWithinTwoToEighty) {
    const struct {
        float length;
        int segments;
    } cases[] = {{0.0f, 2}, {14.0f, 2}, {41.9f, 2}, {42.0f, 3}, {140.0f, 10}, {1120.0f, 80}, {2000.0f, 80}};
    for (const auto& c : cases) EXPECT_EQ(beam_segments(c.length), c.segments) << c.length;
    EXPECT_EQ(beam_shape({0, 0}, target_at({14, 0}), BeamStyle::hover, 1.0, 0.0f).core.size(), 3u);
    const BeamShape far = beam_shape({0, 0}, target_at({2000, 0}), BeamStyle::hover, 1.0, 0.0f);
    EXPECT_EQ(far.core.size(), 81u);
    EXPECT_EQ(far.glow.size(), 81u);
}

// One jittered middle point, worked out from the seed by hand: 1.0 s gives
// the count 30, times the golden-ratio constant, lowest bit set, one
// xorshift step; the top 24 bits make r.
TEST(BeamShape, TheMiddlePointOfAShortBeamComesFromTheSeed) {
    std::uint64_t s = (30ull * 0x9e3779b97f4a7c15ull) | 1u;
    const auto step = [&] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<float>(s >> 40) * 0x1p-24f * 2.0f - 1.0f;
    };
    const float core_r = step();
    const float glow_r = step() * 0.6f;
    // From (10, 20) to (30, 20): d = (20, 0), normal (0, 1), f = 0.5.
    const BeamShape shape = beam_shape({10, 20}, target_at({30, 20}), BeamStyle::hover, 1.0, 0.0f);
    ASSERT_EQ(shape.core.size(), 3u);
    EXPECT_EQ(shape.core[0].x, 10.0f);
    EXPECT_EQ(shape.core[0].y, 20.0f);
    EXPECT_FLOAT_EQ(shape.core[1].x, 20.0f);
    EXPECT_FLOAT_EQ(shape.core[1].y, 20.0f + core_r * 5.0f);
    EXPECT_EQ(shape.core[2].x, 30.0f);
    EXPECT_EQ(shape.core[2].y, 20.0f);
    EXPECT_FLOAT_EQ(shape.glow[1].y, 20.0f + glow_r * 5.0f);
    EXPECT_FLOAT_EQ(shape.core_width, 1.2f);
    EXPECT_FLOAT_EQ(shape.glow_width, 3.6f);
    EXPECT_FALSE(shape.flash);
    EXPECT_TRUE(shape.sparks.empty());
}

TEST(BeamShape, TwoFramesInOneThirtiethOfASecondDrawTheSameBeam) {
    const auto points = [](double time) {
        return beam_shape({0, 0}, target_at({300, 120}), BeamStyle::strike, time, 0.1f);
    };
    const BeamShape a = points(2.0 + 0.001);
    const BeamShape b = points(2.0 + 0.03);
    const BeamShape c = points(2.0 + 0.04);
    ASSERT_EQ(a.core.size(), b.core.size());
    for (std::size_t i = 0; i < a.core.size(); ++i) {
        EXPECT_EQ(a.core[i].x, b.core[i].x);
        EXPECT_EQ(a.core[i].y, b.core[i].y);
    }
    EXPECT_EQ(a.flash, b.flash);
    bool moved = false;
    for (std::size_t i = 1; i + 1 < a.core.size(); ++i) moved = moved || a.core[i].y != c.core[i].y;
    EXPECT_TRUE(moved);
}

TEST(BeamShape, AStrikeIsWiderWithEightFadingSparksAtTheEnd) {
    const ImVec2 end(400, 300);
    const BeamShape fresh = beam_shape({0, 300}, target_at(end), BeamStyle::strike, 5.0, 0.0f);
    EXPECT_FLOAT_EQ(fresh.core_width, 2.5f);
    EXPECT_FLOAT_EQ(fresh.glow_width, 7.5f);
    ASSERT_EQ(fresh.sparks.size(), 8u);
    // Jitter is at most 9 across a horizontal beam.
    for (const ImVec2& p : fresh.core) EXPECT_LE(std::abs(p.y - 300.0f), 9.0f);
    const BeamShape later = beam_shape({0, 300}, target_at(end), BeamStyle::strike, 5.0, 0.2f);
    for (std::size_t i = 0; i < 8; ++i) {
        const BeamSpark& spark = fresh.sparks[i];
        EXPECT_NEAR(std::hypot(spark.from.x - end.x, spark.from.y - end.y), 3.0f, 1e-4f);
        const float length = std::hypot(spark.to.x - spark.from.x, spark.to.y - spark.from.y);
        EXPECT_GE(length, 6.0f);
        EXPECT_LT(length, 20.0f);
        // Same clock, same sparks, a fifth of their length at 0.2 s.
        const BeamSpark& faded = later.sparks[i];
        EXPECT_FLOAT_EQ(faded.from.x, spark.from.x);
        EXPECT_NEAR(std::hypot(faded.to.x - faded.from.x, faded.to.y - faded.from.y), length * 0.2f, 1e-3f);
    }
    // The flash flickers: over a run of seeds it is sometimes lit and
    // sometimes not.
    int lit = 0;
    for (int k = 0; k < 60; ++k) lit += beam_shape({0, 0}, target_at(end), BeamStyle::strike, k / 30.0 + 0.001, 0.0f).flash;
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 60);
}

ui::WidgetRecord record(ImGuiID id, ImRect rect, bool senses, bool hovered) {
    ui::WidgetRecord r;
    r.id = id;
    r.rect = rect;
    r.senses_clicks = senses;
    r.hovered = hovered;
    return r;
}

TEST(BeamTarget, SmallestHoveredClickableWidgetElseTheFocusedOneNeverThePrompt) {
    constexpr ImGuiID prompt = 99;
    const ImRect big({0, 0}, {100, 100});
    const ImRect small({10, 10}, {30, 30});
    const ImRect tiny({0, 0}, {2, 2});
    const ImRect inverted({50, 50}, {40, 40});  // clamps to no area
    ui::FrameWidgets widgets;
    widgets.widgets = {record(1, big, true, true), record(2, tiny, false, true), record(3, small, true, true),
                       record(prompt, tiny, true, true), record(4, small, true, true)};
    const ui::WidgetRecord* found = beam_hover_target(widgets, prompt);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 3u);  // 4 is as small but comes later
    widgets.widgets.push_back(record(5, inverted, true, true));
    EXPECT_EQ(beam_hover_target(widgets, prompt)->id, 5u);

    // Nothing hovered: the focused widget, under the same conditions.
    ui::FrameWidgets focused;
    focused.widgets = {record(1, big, true, false), record(2, small, false, false), record(prompt, small, true, false)};
    focused.focused = 1;
    EXPECT_EQ(beam_hover_target(focused, prompt)->id, 1u);
    focused.focused = 2;
    EXPECT_EQ(beam_hover_target(focused, prompt), nullptr);
    focused.focused = prompt;
    EXPECT_EQ(beam_hover_target(focused, prompt), nullptr);
    focused.focused.reset();
    EXPECT_EQ(beam_hover_target(focused, prompt), nullptr);
}

// A screen with the prompt line and two buttons, and the beam's aim after it.
struct BeamScreen {
    UiDriver driver;
    std::string line;
    bool draw_prompt = true;
    std::optional<BeamAim> aim;

    void frame() {
        driver.frame([&](ui::UiContext& context, Instant now) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1280, 720});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            ui::button(context, "servers");
            ImGui::Dummy({0, 200});
            ui::button(context, "far away");
            ImGui::Dummy({0, 200});
            if (draw_prompt) {
                std::optional<std::string> submitted;
                ui::menu_prompt_line(context, "varlo>", 0x5eed, line, submitted);
            }
            ImGui::End();
            aim = aim_terminal_beam(context, now);
        });
    }
    ImRect rect_of(const char* label) { return ui::find_widget(driver.context, label)->rect; }
};

TEST(BeamAim, HoverPointsFromThePromptLabelsEndAtTheWidget) {
    BeamScreen screen;
    screen.frame();
    EXPECT_FALSE(screen.aim);  // nothing hovered, nothing focused
    const ImRect servers = screen.rect_of("servers");
    const ui::WidgetRecord* label = ui::find_widget(screen.driver.context, "varlo>");
    ASSERT_NE(label, nullptr);
    screen.driver.point_at(servers.GetCenter());
    screen.frame();
    ASSERT_TRUE(screen.aim);
    EXPECT_EQ(screen.aim->style, BeamStyle::hover);
    EXPECT_EQ(screen.aim->target.Min.x, servers.Min.x);
    EXPECT_EQ(screen.aim->target.Max.y, servers.Max.y);
    EXPECT_EQ(screen.aim->start.x, label->rect.Max.x);
    EXPECT_EQ(screen.aim->start.y, (label->rect.Min.y + label->rect.Max.y) * 0.5f);
    // The prompt's own field draws no beam to itself.
    screen.driver.point_at(ui::find_widget(screen.driver.context, ui::prompt_field_widget_id(0x5eed))->rect.GetCenter());
    screen.frame();
    EXPECT_FALSE(screen.aim);
}

TEST(BeamAim, AClickStrikesTheClickedWidgetForAQuarterSecondWhereverThePointerGoes) {
    BeamScreen screen;
    screen.frame();
    const ImRect servers = screen.rect_of("servers");
    const ImRect far = screen.rect_of("far away");
    screen.driver.click("servers");
    screen.frame();  // pressed
    screen.frame();  // released over the button: the click
    screen.driver.point_at(far.GetCenter());  // and the pointer goes on at once
    ASSERT_TRUE(screen.aim);
    const Instant clicked = screen.driver.now;
    EXPECT_EQ(screen.aim->style, BeamStyle::strike);
    EXPECT_EQ(screen.aim->target.Min.y, servers.Min.y);
    EXPECT_EQ(screen.aim->since_strike, 0.0f);
    while (screen.driver.now + UiDriver::frame_step - clicked < std::chrono::milliseconds(250)) {
        screen.frame();
        ASSERT_TRUE(screen.aim);
        EXPECT_EQ(screen.aim->style, BeamStyle::strike);
        EXPECT_EQ(screen.aim->target.Min.y, servers.Min.y);
    }
    // Then the hover beam at what the pointer is over.
    screen.frame();
    ASSERT_TRUE(screen.aim);
    EXPECT_EQ(screen.aim->style, BeamStyle::hover);
    EXPECT_EQ(screen.aim->target.Min.y, far.Min.y);
}

TEST(BeamAim, NoBeamWithoutAStartFromThisFrameOrWithFieldIdZero) {
    BeamScreen screen;
    screen.frame();
    screen.driver.point_at(screen.rect_of("servers").GetCenter());
    screen.frame();
    ASSERT_TRUE(screen.aim);
    screen.draw_prompt = false;  // the record stays, from an earlier frame
    screen.frame();
    EXPECT_FALSE(screen.aim);

    UiDriver driver;
    std::optional<BeamAim> aim;
    for (int frame = 0; frame < 3; ++frame) {
        driver.frame([&](ui::UiContext& context, Instant now) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            ui::button(context, "servers");
            ImGui::End();
            context.data<ui::BeamAnchor>(ui::beam_anchor_id()) =
                ui::BeamAnchor{static_cast<std::uint64_t>(context.frame_number()), 0.0f, 0.0f, 0};
            aim = aim_terminal_beam(context, now);
        });
        if (frame == 0) driver.point_at(ui::find_widget(driver.context, "servers")->rect.GetCenter());
    }
    EXPECT_FALSE(aim);
}

}  // namespace
}  // namespace varlo
