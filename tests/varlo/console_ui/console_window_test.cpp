/*
 * Draws the console window and the console tab in real ImGui frames and checks the painted text,
 * the recorded widgets and the scroll position. The input line, the loading time and the console
 * outlive a frame in WindowFixture, so a test changes them between frames and looks at what the
 * next frame made of them. Checks on focus and scrolling wait for more than one frame, since ImGui
 * settles sizes and focus from what earlier frames submitted.
 */
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "common/output.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/ui_driver.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/windows.hpp"
#include "varlo/console_ui/console_window.hpp"

namespace varlo {
namespace {

struct WindowFixture {
    void frame() {
        driver.frame([&](ui::UiContext& context, Instant) {
            ui::WindowSpec spec;
            spec.title = "console";
            spec.position = ImVec2(640.0f, 0.0f);
            spec.default_size = ImVec2(640.0f, 360.0f);
            spec.min_size = ImVec2(300.0f, 120.0f);
            spec.frame = ui::terminal_frame;
            ui::draw_window(spec, [&] { console_window(context, loading, input, console); });
        });
    }
    // Searches by part of the name because ImGui builds a child window's full name from its
    // parent's name and an id. Gives null until a frame has drawn the output.
    ImGuiWindow* output() {
        for (ImGuiWindow* window : driver.context.imgui()->Windows) {
            if (std::string_view(window->Name).find("console output") != std::string_view::npos) return window;
        }
        return nullptr;
    }
    testing::TempFolder home;
    Console console{home.path()};
    ui::testing::UiDriver driver;
    std::string input;
    std::optional<float> loading;
};

TEST(ConsoleWindow, LoadingLineText) {
    EXPECT_EQ(loading_line_text(1.26f), "loading 1.3 s  (esc: cancel)");
    EXPECT_EQ(loading_line_text(0.0f), "loading 0.0 s  (esc: cancel)");
}

TEST(ConsoleWindow, LoadingLineIsPaintedOnlyWhileLoading) {
    WindowFixture f;
    std::vector<std::string> texts;
    ui::set_submitted_text_listener([&](std::string_view shown) { texts.emplace_back(shown); });
    f.frame();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "loading 2.5 s  (esc: cancel)"), 0);
    f.loading = 2.5f;
    texts.clear();
    f.frame();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "loading 2.5 s  (esc: cancel)"), 1);
    // The listener holds a reference to texts, so it must be taken away before texts is destroyed,
    // or later frames would write into a dead vector.
    ui::set_submitted_text_listener({});
}

TEST(ConsoleWindow, InputFieldHoldsTheFocusAndTakesTypedText) {
    WindowFixture f;
    f.frame();
    f.frame();
    const auto& widgets = ui::frame_widgets(f.driver.context);
    EXPECT_TRUE(widgets.focused_is_text_field);
    EXPECT_TRUE(f.driver.shows("]"));
    f.driver.type("map square");
    f.frame();
    EXPECT_EQ(f.input, "map square");
    // A line changed outside the field (the history) shows and edits on.
    f.input = "from history";
    f.frame();
    f.driver.type("!");
    f.frame();
    // The typed character lands at the end, so a line set from outside also leaves the text cursor
    // behind its last character.
    EXPECT_EQ(f.input, "from history!");
}

TEST(ConsoleWindow, OnlyVisibleRowsAreDrawn) {
    WindowFixture f;
    for (int i = 0; i < 1024; ++i) console_print_str(f.console, "line " + std::to_string(i));
    f.frame();
    f.frame();
    const auto& widgets = ui::frame_widgets(f.driver.context).widgets;
    const auto lines = std::count_if(widgets.begin(), widgets.end(),
                                     [](const ui::WidgetRecord& w) { return w.label.starts_with("line "); });
    // The bounds are loose so that they hold for a range of row heights; what matters is that far
    // fewer than 1024 rows leave a widget record.
    EXPECT_GT(lines, 5);
    EXPECT_LT(lines, 40);
    EXPECT_TRUE(f.driver.shows("line 1023"));
}

TEST(ConsoleWindow, OutputFollowsTheNewestLineOnlyFromTheBottom) {
    WindowFixture f;
    for (int i = 0; i < 1024; ++i) console_print_str(f.console, "line " + std::to_string(i));
    for (int i = 0; i < 3; ++i) f.frame();
    ImGuiWindow* output = f.output();
    ASSERT_NE(output, nullptr);
    // Without room to scroll, both sides of the next check would be 0 and it would prove nothing.
    ASSERT_GT(output->ScrollMax.y, 0.0f);
    EXPECT_FLOAT_EQ(output->Scroll.y, output->ScrollMax.y);
    console_print_str(f.console, "one more");
    f.frame();
    f.frame();
    EXPECT_FLOAT_EQ(output->Scroll.y, output->ScrollMax.y);
    EXPECT_TRUE(f.driver.shows("one more"));

    // ImGui sends the wheel to the window under the pointer, so the pointer has to be over the
    // output first.
    f.driver.point_at(output->Rect().GetCenter());
    f.driver.wheel(5.0f);
    f.frame();
    f.frame();
    const float scrolled = output->Scroll.y;
    // The view must really have left the bottom, or the last two checks would not test the case of
    // a reader looking at older lines.
    ASSERT_LT(scrolled, output->ScrollMax.y);
    console_print_str(f.console, "and another");
    f.frame();
    f.frame();
    EXPECT_FLOAT_EQ(output->Scroll.y, scrolled);
    EXPECT_FALSE(f.driver.shows("and another"));
}

TEST(ConsoleTab, DrawsTheOutputInBodyText) {
    testing::TempFolder home;
    Console console(home.path());
    console_print_str(console, "hello");
    console_print_str(console, "world");
    ui::testing::UiDriver driver;
    // The row height is measured in the first frame.
    for (int i = 0; i < 2; ++i) {
        driver.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
            ImGui::Begin("tab");
            console_tab(context, console.output_lines);
            ImGui::End();
        });
    }
    const auto& widgets = ui::frame_widgets(driver.context).widgets;
    // Two frames were drawn, yet there are two records and not four: they belong to the latest
    // frame.
    ASSERT_EQ(widgets.size(), 2u);
    EXPECT_EQ(widgets[0].label, "hello");
    EXPECT_EQ(widgets[1].label, "world");
    EXPECT_LT(widgets[0].rect.Min.y, widgets[1].rect.Min.y);
}

}  // namespace
}  // namespace varlo
