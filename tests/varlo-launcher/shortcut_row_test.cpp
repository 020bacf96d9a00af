/*
 * Draws the game's and the editor's row in one headless window and checks what each row returns,
 * how typed text reaches the settings and which texts get drawn. One frame() call runs one UI
 * frame and hands back both rows' answers. Widgets are looked up in the record of the last frame,
 * so a frame has to run before the first lookup or click.
 */
#include "varlo-launcher/shortcut_row.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

constexpr std::string_view hint = "launch options, e.g. -cg_fov 110 +exec mycfg";
constexpr std::string_view hover = "put a desktop shortcut that starts this directly, with these launch options";

class ShortcutRow : public ::testing::Test {
protected:
    // One frame of a window holding both targets' rows; what each asked for.
    std::vector<std::optional<MakeShortcut>> frame() {
        std::vector<std::optional<MakeShortcut>> asked;
        driver_.frame([&](ui::UiContext& context, Instant) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(900, 540));
            ImGui::Begin("launcher");
            // The order counts: index 0 of the result is the game's answer and index 1 the
            // editor's, and the click test picks its button by the same order.
            asked.push_back(shortcut_row(context, LaunchTarget::game, settings_.game_options));
            asked.push_back(shortcut_row(context, LaunchTarget::editor, settings_.editor_options));
            ImGui::End();
        });
        return asked;
    }

    UiDriver driver_;
    PanelSettings settings_;
};

TEST_F(ShortcutRow, AClickAsksForThatTargetsShortcutOnce) {
    frame();
    const ui::FrameWidgets& widgets = ui::frame_widgets(driver_.context);
    // Both buttons carry the same label, so a lookup by label couldn't tell them apart; they are
    // gathered in recorded order instead.
    std::vector<const ui::WidgetRecord*> buttons;
    for (const ui::WidgetRecord& widget : widgets.widgets)
        if (widget.label == "shortcut") buttons.push_back(&widget);
    ASSERT_EQ(buttons.size(), 2u);
    driver_.click_at(buttons[1]->rect.GetCenter());
    std::vector<std::optional<MakeShortcut>> seen;
    // Several frames run after the click so that a request repeated in a later frame would show up
    // as a second entry in seen.
    for (int i = 0; i < 3; ++i) {
        for (const auto& asked : frame())
            if (asked) seen.push_back(asked);
    }
    EXPECT_EQ(seen, (std::vector<std::optional<MakeShortcut>>{MakeShortcut{LaunchTarget::editor}}));
}

TEST_F(ShortcutRow, TypingChangesTheOptionsAtOnce) {
    frame();
    // The hint doubles as the field's label. Both rows have it; the text typed below has to land
    // in the game's options and leave the editor's empty.
    const ui::WidgetRecord* field = ui::find_widget(driver_.context, hint);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->kind, ui::WidgetKind::text_field);
    EXPECT_NEAR(field->rect.GetWidth(), 300.0f, 0.5f);
    driver_.click(hint);
    frame();
    frame();
    driver_.type("-cg_fov 110");
    const std::vector<std::optional<MakeShortcut>> asked = frame();
    EXPECT_EQ(settings_.game_options, "-cg_fov 110");
    EXPECT_EQ(settings_.editor_options, "");
    EXPECT_FALSE(asked[0] || asked[1]);
    // The button sits at the row's end, right of the field.
    const ui::WidgetRecord* button = ui::find_widget(driver_.context, "shortcut");
    ASSERT_NE(button, nullptr);
    EXPECT_GT(button->rect.Min.x, field->rect.Max.x);
    EXPECT_NEAR(button->rect.GetCenter().y, field->rect.GetCenter().y, 1.0f);
}

TEST_F(ShortcutRow, TheHintShowsWhileEmptyAndTheHoverTextOnTheButton) {
    std::vector<std::string> drawn;
    // The listener writes to drawn by reference, so it is taken off again before the vector goes
    // out of scope.
    ui::set_submitted_text_listener([&](std::string_view shown) { drawn.emplace_back(shown); });
    frame();
    EXPECT_EQ(std::ranges::count(drawn, hint), 2);
    EXPECT_EQ(std::ranges::count(drawn, hover), 0);
    driver_.point_at(ui::find_widget(driver_.context, "shortcut")->rect.GetCenter());
    drawn.clear();
    // The toolkit shows hover text once the pointer rested a moment.
    for (int i = 0; i < 60 && std::ranges::count(drawn, hover) == 0; ++i) frame();
    EXPECT_EQ(std::ranges::count(drawn, hover), 1);
    // Only the game's field is filled, so the count of hints drops from 2 to 1.
    settings_.game_options = "+exec mycfg";
    drawn.clear();
    frame();
    EXPECT_EQ(std::ranges::count(drawn, hint), 1);
    ui::set_submitted_text_listener({});
}

}  // namespace
}  // namespace varlo
