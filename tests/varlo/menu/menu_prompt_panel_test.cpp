// The menu prompt's focus rule: typing reaches the prompt unless a text
// field is being edited, the prompt takes the focus whenever nobody holds
// it, and a typed command runs on Enter with its echo among the recent
// lines.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "tests/varlo/menu/menu_fixture.hpp"
#include "ui/menu_prompt.hpp"
#include "ui/terminal_rows.hpp"
#include "varlo/menu/menu_prompt_panel.hpp"

namespace varlo {
namespace {

using ui::testing::UiDriver;

// Puts a search field, a button and the menu prompt in one window and checks which of them
// receives the keyboard. Each test feeds typing, keys or clicks to the driver, runs frames so the
// widgets can take them, then compares the two text buffers, the submitted line and ImGui's active
// widget. Focus settles over frames, so tests run two or three before they type. The id here goes
// both to the panel and to prompt(), so both mean the same widget. The last test follows a command
// through the whole menu to the game commands and the console output.
constexpr std::uint64_t field_id = 0x7072;

// A search field and a button above the prompt, in one window.
struct PromptScreen {
    UiDriver driver;
    std::string search;
    std::string line;
    // Empty until a line is submitted, which lets a test tell "nothing submitted" from any text.
    std::optional<std::string> submitted;
    int presses = 0;

    void frame() {
        driver.frame([&](ui::UiContext& context, Instant) {
            ui::arrow_focus_step(context);
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({800, 400});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            ui::text_field(context, "search", search, 300.0f);
            if (ui::button(context, "ok")) ++presses;
            // Keeps the prompt 150 pixels below the button, so that a click at (600, 100) lands on
            // empty window space.
            ImGui::Dummy({0, 150});
            menu_prompt_panel(context, {}, submitted, line, field_id);
            ImGui::End();
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    ImGuiID prompt() const { return ui::prompt_field_widget_id(static_cast<ImGuiID>(field_id)); }
    // ActiveId is the widget holding the input, such as a field being edited. A button reached by
    // the arrows shows up in NavId instead.
    bool prompt_focused() const { return driver.context.imgui()->ActiveId == prompt(); }
};

TEST(MenuPromptFocus, WithNothingFocusedThePromptTakesTheFocusAndTheTyping) {
    PromptScreen screen;
    screen.frames(3);
    EXPECT_TRUE(screen.prompt_focused());
    screen.driver.type("map");
    screen.frame();
    // Typed in three pieces over three frames: each must be appended, so the prompt has to keep
    // its focus and its text in between.
    screen.driver.type(" squ");
    screen.frame();
    screen.driver.type("are");
    screen.frame();
    EXPECT_EQ(screen.line, "map square");
    EXPECT_TRUE(screen.search.empty());
}

TEST(MenuPromptFocus, AnEditedFieldKeepsTheTyping) {
    PromptScreen screen;
    screen.frames(2);
    screen.driver.click("search");
    screen.frames(3);
    screen.driver.type("fov");
    screen.frame();
    EXPECT_EQ(screen.search, "fov");
    EXPECT_TRUE(screen.line.empty());
    EXPECT_FALSE(screen.prompt_focused());
}

TEST(MenuPromptFocus, AButtonFocusedByTheArrowsPassesTheTypingToThePrompt) {
    PromptScreen screen;
    screen.frames(3);
    // The arrow step below starts from the prompt, so the prompt must hold the focus first.
    ASSERT_TRUE(screen.prompt_focused());
    screen.driver.press(ui::Key::ArrowUp);
    screen.frames(2);
    const ImGuiContext& g = *screen.driver.context.imgui();
    ASSERT_EQ(g.NavId, ui::find_widget(screen.driver.context, "ok")->id);
    // The highlight is on, so the button is focused by keyboard navigation and not just remembered
    // as the last item.
    ASSERT_FALSE(g.NavDisableHighlight);
    // The character arrives while the button still has the focus. It must reach the line itself,
    // not only move the focus, and "yz" must then follow it to give "xyz".
    screen.driver.type("x");
    screen.frame();
    EXPECT_EQ(screen.line, "x");
    screen.frames(2);
    EXPECT_TRUE(screen.prompt_focused());
    screen.driver.type("yz");
    screen.frame();
    EXPECT_EQ(screen.line, "xyz");
}

TEST(MenuPromptFocus, AfterAClickOnEmptySpaceTheNextCharacterGoesToThePrompt) {
    PromptScreen screen;
    screen.frames(2);
    screen.driver.click("search");
    screen.frames(3);
    ASSERT_FALSE(screen.prompt_focused());
    screen.driver.click_at({600, 100});  // nothing there
    screen.frame();
    screen.driver.type("a");
    screen.frame();
    screen.frames(2);
    screen.driver.type("b");
    screen.frame();
    // "ab" shows that the first character was not lost in moving the focus, and that the second
    // did not replace it.
    EXPECT_EQ(screen.line, "ab");
    EXPECT_TRUE(screen.search.empty());
    EXPECT_TRUE(screen.prompt_focused());
}

TEST(MenuPromptFocus, EnterHandsBackTheLineUntrimmedAndDropsBlankOnes) {
    const struct {
        const char* typed;
        std::optional<std::string> submitted;
    } cases[] = {{"   ", std::nullopt}, {" echo hi ", " echo hi "}, {"", std::nullopt}};
    // Three spaces submit nothing, while " echo hi " comes back with both outer spaces. The line
    // is emptied in every case, also when it was blank.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        PromptScreen screen;
        screen.frames(3);
        if (*c.typed != '\0') screen.driver.type(c.typed);
        screen.frame();
        screen.driver.press(ui::Key::Enter);
        screen.frame();
        EXPECT_EQ(screen.submitted, c.submitted);
        EXPECT_TRUE(screen.line.empty());
    }
}

// Through the whole game menu: typed with nothing else focused, run on
// Enter, echoed among the recent lines above the prompt.
TEST(MenuPromptFocus, MapSquareAndEnterRunsTheMapCommand) {
    testing::MenuFixture f;
    f.frame();
    f.frame();
    f.driver.type("map square");
    f.frame();
    EXPECT_EQ(f.screen.prompt_line, "map square");
    f.frame();
    f.driver.press(ui::Key::Enter);
    f.frame();
    // The line is split into the name "map" and one argument "square". Comparing the whole list
    // also shows that it ran just once.
    EXPECT_EQ(f.game_commands, (std::vector<GameCommand>{{"map", {"square"}}}));
    EXPECT_TRUE(f.screen.prompt_line.empty());
    f.frame();
    EXPECT_TRUE(f.driver.shows("] map square"));

    // Enter on spaces: nothing run, nothing echoed.
    const std::size_t lines = f.console.output_lines.size();
    f.driver.type("   ");
    f.frame();
    f.driver.press(ui::Key::Enter);
    f.frame();
    EXPECT_EQ(f.console.output_lines.size(), lines);
    EXPECT_EQ(f.game_commands.size(), 1u);
}

}  // namespace
}  // namespace varlo
