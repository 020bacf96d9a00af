// The launcher windows' terminal button and prompt: the button's label
// through the reveal, its hover text, its disabled state; the prompt taking
// the typed text with no click, handing over entered lines and leaving the
// text to a field being edited.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "tests/ui/ui_driver.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo::ui {
namespace {

using testing::UiDriver;

// Draws one small screen per frame through a driver that queues clicks, keys and text, then checks
// what the widgets submitted, recorded and returned. ButtonScreen gathers the button's texts and
// responses, PromptScreen the two text buffers and the entered lines. Input is queued first and
// takes effect in the frames drawn after it, so several tests draw extra frames before they look
// at the result.
struct ButtonScreen {
    UiDriver driver{600, 300};
    std::vector<std::string> shown;
    std::vector<ButtonResponse> responses;

    // Takes the reveal by value, so whatever budget the button spends, the caller's state stays
    // whole and can be passed again for the next frame.
    void frame(RevealState reveal, bool enabled) {
        // The texts are those of the latest frame, while responses pile up over the life of the
        // screen.
        shown.clear();
        // The screen's texts and its tooltip's, not the toolkit's own windows'.
        set_submitted_text_listener([&](std::string_view s) {
            const std::string_view window = ImGui::GetCurrentWindow()->Name;
            if (window == "screen" || window.starts_with("##Tooltip")) shown.emplace_back(s);
        });
        driver.frame([&](UiContext& context, Instant) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 300});
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            responses.push_back(terminal_button(context, reveal, "> launch game  ", "play varlo", enabled));
            ImGui::End();
        });
        // The listener refers to this object's members, so it stays set only while the frame is
        // being drawn.
        set_submitted_text_listener({});
    }
    // Looks through the responses of every frame so far, because the click is reported in one
    // frame and may be gone from the last one.
    bool clicked() const {
        return std::any_of(responses.begin(), responses.end(), [](const ButtonResponse& r) { return r.clicked; });
    }
};

// A budget of 1000 is well beyond the 15 characters of the label and the 10 of the hover text, so
// both show in full.
RevealState settled() {
    RevealState reveal;
    reveal.revealed = 1000;
    reveal.visible = 1000;
    return reveal;
}

TEST(TerminalButton, TheLabelGoesThroughTheRevealAndIsRecordedUnderItself) {
    ButtonScreen screen;
    RevealState reveal;
    reveal.revealed = 2;
    reveal.visible = 5;
    screen.frame(reveal, true);
    ASSERT_FALSE(screen.shown.empty());
    const std::string& label = screen.shown.front();
    ASSERT_EQ(label.size(), 5u);
    // Two settled characters and a visible budget of 5 leave three random ones where "lau" would
    // stand.
    EXPECT_EQ(label.substr(0, 2), "> ");
    EXPECT_NE(label.substr(2), "lau");
    // The record keeps the full label, trailing spaces included, though only five characters are
    // drawn. Lookups and clicks by name thus work during the reveal.
    const WidgetRecord* button = find_widget(screen.driver.context, "> launch game  ");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->kind, WidgetKind::button);
    EXPECT_FALSE(button->disabled);
}

TEST(TerminalButton, AClickAndTheHoverText) {
    ButtonScreen screen;
    // The button is drawn once first, so a record exists under the name that the click is given.
    screen.frame(settled(), true);
    EXPECT_EQ(screen.shown.front(), "> launch game  ");
    screen.driver.click("> launch game  ");
    for (int i = 0; i < 3; ++i) screen.frame(settled(), true);
    EXPECT_TRUE(screen.clicked());
    // The pointer stays over the button after the click, so the last response is still hovered and
    // the hover text shows.
    EXPECT_TRUE(screen.responses.back().hovered);
    EXPECT_NE(std::find(screen.shown.begin(), screen.shown.end(), "play varlo"), screen.shown.end());
}

TEST(TerminalButton, DisabledIsRecordedAndNeverClickedButStillExplains) {
    ButtonScreen screen;
    screen.frame(settled(), false);
    const WidgetRecord* button = find_widget(screen.driver.context, "> launch game  ");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->disabled);
    screen.driver.click("> launch game  ");
    for (int i = 0; i < 3; ++i) screen.frame(settled(), false);
    // Covers the frame before the click and the three after it: the disabled button still reports
    // hovering, but none of its responses is a click.
    EXPECT_FALSE(screen.clicked());
    EXPECT_TRUE(screen.responses.back().hovered);
    EXPECT_NE(std::find(screen.shown.begin(), screen.shown.end(), "play varlo"), screen.shown.end());
}

struct PromptScreen {
    UiDriver driver{600, 300};
    std::string line;
    std::string other;
    std::vector<std::string> entered;

    void frame() {
        driver.frame([&](UiContext& context, Instant) {
            // Runs before any widget of the frame and with the same id as the prompt below; the
            // two calls belong together through that id.
            terminal_prompt_yields_to_clicks(context, ImHashStr("test prompt"));
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({600, 300});
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            text_field(context, "other field", other, 200.0f);
            // The result is empty in a frame where no line was entered, so entered grows by one
            // per line.
            if (std::optional<std::string> got = terminal_prompt(context, "varlo>", ImHashStr("test prompt"), line))
                entered.push_back(*got);
            ImGui::End();
        });
    }
};

TEST(TerminalPrompt, TypingGoesToItWithNoClickAndEnterHandsTheLineOver) {
    PromptScreen screen;
    // Two frames pass before typing, since the focus asked for in the first arrives in the second.
    screen.frame();
    screen.frame();
    screen.driver.type("game ~`");
    screen.frame();
    EXPECT_EQ(screen.line, "game ~`");
    screen.driver.press(Key::Enter);
    screen.frame();
    EXPECT_EQ(screen.entered, (std::vector<std::string>{"game ~`"}));
    EXPECT_EQ(screen.line, "");
    // It has the focus back for the next line.
    screen.frame();
    screen.driver.type(" \t ");
    screen.frame();
    screen.driver.press(Key::Enter);
    screen.frame();
    // The blank line is cleared from the buffer like any other but not handed over, so the count
    // stays at the one line entered before.
    EXPECT_EQ(screen.entered.size(), 1u);  // a blank line gives nothing
    EXPECT_EQ(screen.line, "");
}

// The focus lands a frame after it was asked for: what is typed in the
// first frames is neither lost nor doubled, and goes on at its end.
TEST(TerminalPrompt, TypingFromTheFirstFrameIsKept) {
    PromptScreen screen;
    // Queued before anything was drawn, this text meets a prompt without focus. The following
    // letters arrive one per frame, before and after the focus lands, and have to join up in
    // order.
    screen.driver.type("ga");
    screen.frame();
    screen.driver.type("m");
    screen.frame();
    screen.driver.type("e");
    screen.frame();
    screen.driver.type("s");
    screen.frame();
    EXPECT_EQ(screen.line, "games");
    PromptScreen quick;
    quick.driver.type("quit");
    // Text and Enter are both queued before the first frame, and that single frame already hands
    // the line over.
    quick.driver.press(Key::Enter);
    quick.frame();
    EXPECT_EQ(quick.entered, (std::vector<std::string>{"quit"}));
}

TEST(TerminalPrompt, AFieldBeingEditedKeepsTheTypedText) {
    PromptScreen screen;
    screen.frame();
    screen.frame();
    // The prompt holds the focus by now; the click has to move it, and the frames after it give
    // the prompt the chance to take it back wrongly.
    screen.driver.click("other field");
    screen.frame();
    screen.frame();
    screen.frame();
    screen.driver.type("abc");
    screen.frame();
    EXPECT_EQ(screen.other, "abc");
    EXPECT_EQ(screen.line, "");
}

}  // namespace
}  // namespace varlo::ui
