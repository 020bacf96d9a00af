#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/panels.hpp"
#include "ui/rows.hpp"
#include "ui/widget_recorder.hpp"
#include "ui/windows.hpp"

namespace varlo::ui {
namespace {

using testing::UiDriver;

// A screen of panels, each holding a button named after it.
void panel_screen(UiContext& context, bool with_right) {
    RootArea root(context);
    root.panel({"bottom", PanelSide::bottom, 20.0f, 20.0f, false}, [&] { button(context, "bottom button"); });
    root.panel({"top", PanelSide::top, 20.0f, 20.0f, false}, [&] { label(context, "top label"); });
    if (with_right) {
        root.panel({"right", PanelSide::right, 200.0f, 230.0f, true}, [&] { label(context, "right label"); });
    }
    root.central([&] { button(context, "central button"); });
}

TEST(Panels, StripsAroundTheCentralArea) {
    UiDriver driver;
    for (int i = 0; i < 2; ++i) driver.frame([&](UiContext& context, Instant) { panel_screen(context, true); });
    const WidgetRecord* bottom = find_widget(driver.context, "bottom button");
    const WidgetRecord* top = find_widget(driver.context, "top label");
    const WidgetRecord* right = find_widget(driver.context, "right label");
    const WidgetRecord* central = find_widget(driver.context, "central button");
    ASSERT_TRUE(bottom && top && right && central);
    EXPECT_GT(bottom->rect.Min.y, 680.0f);
    EXPECT_LT(top->rect.Max.y, 40.0f);
    EXPECT_NEAR(right->rect.Min.x, 1280.0f - 230.0f, 10.0f);
    EXPECT_GT(central->rect.Min.y, top->rect.Max.y);
    EXPECT_LT(central->rect.Max.x, right->rect.Min.x);
    // A panel never goes below its minimum, and grows to its contents.
    const ImGuiWindow* top_panel = nullptr;
    for (ImGuiWindow* window : driver.context.imgui()->Windows) {
        if (std::string_view(window->Name).ends_with("/top_" + std::to_string(ImHashStr("top"))) ||
            std::string_view(window->Name).find("/top_") != std::string_view::npos) {
            top_panel = window;
        }
    }
    ASSERT_NE(top_panel, nullptr);
    EXPECT_GE(top_panel->Size.y, 20.0f);
    EXPECT_GE(top_panel->Size.y, top->rect.GetHeight());
}

TEST(Panels, RightPanelDragsButNotBelowItsMinimum) {
    UiDriver driver;
    for (int i = 0; i < 2; ++i) driver.frame([&](UiContext& context, Instant) { panel_screen(context, true); });
    const float edge = 1280.0f - 230.0f;
    driver.point_at(ImVec2(edge, 360.0f));
    driver.frame([&](UiContext& context, Instant) { panel_screen(context, true); });
    const auto frame = [&] { driver.frame([&](UiContext& context, Instant) { panel_screen(context, true); }); };
    // Dragged 50 points outwards the panel narrows to 180 wanted, held at 200;
    // then 60 points inwards it widens to 260.
    driver.press_at(ImVec2(edge, 360.0f));
    frame();
    driver.point_at(ImVec2(edge + 50.0f, 360.0f));
    frame();
    driver.release_at(ImVec2(edge + 50.0f, 360.0f));
    frame();
    frame();
    const WidgetRecord* right = find_widget(driver.context, "right label");
    ASSERT_NE(right, nullptr);
    EXPECT_NEAR(right->rect.Min.x, 1280.0f - 200.0f, 10.0f);
    const float narrow_edge = 1280.0f - 200.0f;
    driver.press_at(ImVec2(narrow_edge, 360.0f));
    frame();
    driver.point_at(ImVec2(narrow_edge - 60.0f, 360.0f));
    frame();
    driver.release_at(ImVec2(narrow_edge - 60.0f, 360.0f));
    frame();
    frame();
    EXPECT_NEAR(find_widget(driver.context, "right label")->rect.Min.x, 1280.0f - 260.0f, 10.0f);
}

TEST(Windows, PlacementSizeFrameAndReadBack) {
    UiDriver driver;
    WindowResult result;
    const auto draw = [&](UiContext& context, Instant) {
        WindowSpec spec;
        spec.title = "framed";
        spec.close_button = true;
        spec.position = ImVec2(640.0f, 360.0f);
        spec.pivot = ImVec2(0.5f, 0.5f);
        spec.default_size = ImVec2(400.0f, 200.0f);
        spec.min_size = ImVec2(300.0f, 150.0f);
        spec.frame = terminal_frame;
        result = draw_window(spec, [&] { label(context, "inside"); });
    };
    driver.frame(draw);
    driver.frame(draw);
    EXPECT_TRUE(result.drawn);
    EXPECT_FALSE(result.close_pressed);
    EXPECT_FLOAT_EQ(result.outer.Min.x, 440.0f);
    EXPECT_FLOAT_EQ(result.outer.Min.y, 260.0f);
    EXPECT_FLOAT_EQ(result.outer.GetWidth(), 400.0f);
    EXPECT_FLOAT_EQ(result.outer.GetHeight(), 200.0f);
    const ImGuiWindow* window = ImGui::FindWindowByName("framed");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->WindowPadding.x, 8.0f);
    EXPECT_FLOAT_EQ(window->WindowBorderSize, 1.0f);
    const WidgetRecord* inside = find_widget(driver.context, "inside");
    ASSERT_NE(inside, nullptr);
    EXPECT_FLOAT_EQ(inside->rect.Min.x, 448.0f);
    // The fill and border colours reach the window's draw list as given.
    const ImDrawList* list = window->DrawList;
    bool fill_seen = false;
    bool border_seen = false;
    for (const ImDrawVert& vertex : list->VtxBuffer) {
        fill_seen = fill_seen || vertex.col == IM_COL32(0, 0, 0, 225);
        border_seen = border_seen || vertex.col == IM_COL32(90, 90, 90, 255);
    }
    EXPECT_TRUE(fill_seen);
    EXPECT_TRUE(border_seen);
}

TEST(Windows, FixedWindowIgnoresDragging) {
    UiDriver driver;
    WindowResult result;
    const auto draw = [&](UiContext&, Instant) {
        WindowSpec spec;
        spec.title = "fixed";
        spec.movable = false;
        spec.position = ImVec2(640.0f, 360.0f);
        spec.pivot = ImVec2(0.5f, 0.5f);
        spec.default_size = ImVec2(200.0f, 100.0f);
        result = draw_window(spec, [] {});
    };
    driver.frame(draw);
    driver.frame(draw);
    driver.click_at(ImVec2(640.0f, 312.0f));
    driver.frame(draw);
    driver.point_at(ImVec2(700.0f, 400.0f));
    driver.frame(draw);
    driver.frame(draw);
    EXPECT_FLOAT_EQ(result.outer.GetCenter().x, 640.0f);
    EXPECT_FLOAT_EQ(result.outer.GetCenter().y, 360.0f);
}

TEST(Rows, RightToLeftAndWrapping) {
    UiDriver driver;
    driver.frame([&](UiContext& context, Instant) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(300.0f, 300.0f));
        ImGui::Begin("rows");
        const float width = ImGui::CalcTextSize("bbbb").x;
        const RowItem items[] = {{width, [&] { label(context, "aaaa"); }}, {width, [&] { label(context, "bbbb"); }}};
        right_to_left_row(items);
        ImGui::NewLine();
        WrappingRow wrap;
        for (const char* text : {"cccc", "dddd", "eeee", "ffff", "gggg", "hhhh", "iiii", "jjjj", "kkkk", "llll"}) {
            wrap.item({ImGui::CalcTextSize(text).x, [&] { label(context, text); }});
        }
        EXPECT_GT(rest_width(), 0.0f);
        ImGui::End();
    });
    const float right_edge = 300.0f - ImGui::GetStyle().WindowPadding.x;
    const WidgetRecord* a = find_widget(driver.context, "aaaa");
    const WidgetRecord* b = find_widget(driver.context, "bbbb");
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->rect.Max.x, right_edge, 0.5f);
    EXPECT_LT(b->rect.Max.x, a->rect.Min.x);
    EXPECT_FLOAT_EQ(a->rect.Min.y, b->rect.Min.y);
    const WidgetRecord* c = find_widget(driver.context, "cccc");
    const WidgetRecord* d = find_widget(driver.context, "dddd");
    const WidgetRecord* l = find_widget(driver.context, "llll");
    ASSERT_TRUE(c && d && l);
    EXPECT_FLOAT_EQ(c->rect.Min.y, d->rect.Min.y);
    EXPECT_GT(l->rect.Min.y, c->rect.Min.y);
    for (const auto& widget : frame_widgets(driver.context).widgets) EXPECT_LE(widget.rect.Max.x, right_edge + 0.5f);
}

TEST(WidgetRecorder, ClicksHoverAndFocusAnswers) {
    UiDriver driver;
    std::string line;
    int clicks = 0;
    const auto draw = [&](UiContext& context, Instant) {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(400.0f, 300.0f));
        ImGui::Begin("widgets");
        if (button(context, "first button")) ++clicks;
        text_field(context, "##field", line, 200.0f);
        label(context, "a label");
        ImGui::End();
    };
    driver.frame(draw);
    driver.frame(draw);
    // The toolkit's navigation id on the window's first item is no focus.
    EXPECT_FALSE(frame_widgets(driver.context).focused.has_value());
    EXPECT_FALSE(frame_widgets(driver.context).focused_is_text_field);

    driver.click("first button");
    driver.frame(draw);
    EXPECT_EQ(frame_widgets(driver.context).hovered,
              std::vector<ImGuiID>{find_widget(driver.context, "first button")->id});
    driver.frame(draw);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(frame_widgets(driver.context).clicked, find_widget(driver.context, "first button")->id);

    const WidgetRecord* field = find_widget(driver.context, "");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, WidgetKind::text_field);
    const ImGuiID field_id = field->id;
    driver.click(field_id);
    driver.frame(draw);
    driver.frame(draw);
    EXPECT_EQ(frame_widgets(driver.context).focused, field_id);
    EXPECT_TRUE(frame_widgets(driver.context).focused_is_text_field);
    driver.type("abc");
    driver.frame(draw);
    EXPECT_EQ(line, "abc");

    // A click on empty space takes the focus away; no text field is focused.
    driver.click_at(ImVec2(300.0f, 250.0f));
    driver.frame(draw);
    driver.frame(draw);
    EXPECT_FALSE(frame_widgets(driver.context).focused.has_value());
    EXPECT_FALSE(frame_widgets(driver.context).focused_is_text_field);
    EXPECT_FALSE(frame_widgets(driver.context).clicked.has_value());
    EXPECT_FALSE(find_widget(driver.context, "a label")->senses_clicks);
    EXPECT_TRUE(find_widget(driver.context, "first button")->senses_clicks);
}

}  // namespace
}  // namespace varlo::ui
