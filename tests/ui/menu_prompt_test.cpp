// The menus' prompt line: Enter hands the typed line over and keeps typing
// in the field, the beam's anchor follows the label; and the arrow keys move
// the keyboard focus.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/ui/imgui_harness.hpp"
#include "ui/menu_prompt.hpp"

namespace varlo::ui {
namespace {

using testing::run_frame;

// Runs the prompt line and a column of buttons through ImGui frames and reads the active or
// focused widget back from the ImGui context. Prompt and Column each own a UiContext and submit
// their window again on each call of frame; the tests pass input in as events and look at line,
// submitted or the focus afterwards. Focus requests can need a further frame to take effect, which
// is why empty frames stand between an action and its check.
constexpr ImGuiID field = 0x5eed;

KeyPress key(Key k, bool pressed) { return {k, pressed, false, {}}; }

struct Prompt {
    UiContext context = UiContext::create();
    // The text being edited. It has to outlive the frame, as the widget is drawn from it again
    // each time.
    std::string line;
    // Empty until Enter hands a line over. frame doesn't reset it, so a value stays until the next
    // Enter.
    std::optional<std::string> submitted;
    bool focus_first = false;

    UiFrameOutput frame(std::vector<InputEvent> events, bool draw_prompt = true) {
        return run_frame(context, std::move(events), [&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({400, 100});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            // Asks for the focus once and clears the request. It has to come before the prompt,
            // because SetKeyboardFocusHere aims at the next widget submitted.
            if (std::exchange(focus_first, false)) ImGui::SetKeyboardFocusHere();
            if (draw_prompt) menu_prompt_line(context, "varlo>", field, line, submitted);
            ImGui::End();
        });
    }
    // ActiveId is the widget that takes the typing. The comparison goes through
    // prompt_field_widget_id, which gives the input widget's id for the field.
    bool field_active() const { return context.imgui()->ActiveId == prompt_field_widget_id(field); }
};

TEST(MenuPrompt, EnterSubmitsTheLineAndTypingGoesOnInTheField) {
    Prompt prompt;
    prompt.focus_first = true;
    prompt.frame({});
    // The request from the first frame takes effect in this one.
    prompt.frame({});
    ASSERT_TRUE(prompt.field_active());
    prompt.frame({TextEvent{"map aggressor"}});
    EXPECT_EQ(prompt.line, "map aggressor");
    prompt.frame({key(Key::Enter, true), key(Key::Enter, false)});
    EXPECT_EQ(prompt.submitted, "map aggressor");
    EXPECT_EQ(prompt.line, "");
    // Two idle frames let the field become active again after Enter, so the check covers the
    // settled state.
    prompt.frame({});
    prompt.frame({});
    EXPECT_TRUE(prompt.field_active());
    prompt.frame({TextEvent{"x"}});
    EXPECT_EQ(prompt.line, "x");
}

TEST(MenuPrompt, EnterWithAnEmptyLineSubmitsAnEmptyLine) {
    Prompt prompt;
    prompt.focus_first = true;
    prompt.frame({});
    prompt.frame({});
    // An old value shows that Enter on an empty line stores an empty string and doesn't leave the
    // field alone.
    prompt.submitted = "earlier";
    prompt.frame({key(Key::Enter, true)});
    EXPECT_EQ(prompt.submitted, "");
    EXPECT_EQ(prompt.line, "");
}

TEST(MenuPrompt, EnterWithoutTheFocusSubmitsNothing) {
    Prompt prompt;
    prompt.line = "typed before";
    prompt.frame({});
    ASSERT_FALSE(prompt.field_active());
    prompt.frame({key(Key::Enter, true), key(Key::Enter, false)});
    prompt.frame({});
    EXPECT_EQ(prompt.submitted, std::nullopt);
    EXPECT_EQ(prompt.line, "typed before");
}

TEST(MenuPrompt, TheBeamAnchorFollowsTheLabelAndAgesWhenThePromptIsNotDrawn) {
    Prompt prompt;
    float width = 0, height = 0;
    // Measured in the same context, so that the label's width comes from the font the prompt is
    // drawn with.
    run_frame(prompt.context, {}, [&] {
        width = ImGui::CalcTextSize("varlo>").x;
        height = ImGui::GetTextLineHeight();
    });
    prompt.frame({});
    const BeamAnchor drawn = prompt.context.data<BeamAnchor>(beam_anchor_id());
    EXPECT_EQ(drawn.frame, static_cast<std::uint64_t>(prompt.context.frame_number()));
    const ImVec2 padding = ImGui::GetStyle().WindowPadding;
    // The window sits at 0, 0, so the label starts at the padding and the anchor is at its right
    // end, halfway down the line. With a padding of 8 and a line height of 13, y would be 8 + 6.5
    // = 14.5.
    EXPECT_FLOAT_EQ(drawn.x, padding.x + width);
    EXPECT_FLOAT_EQ(drawn.y, padding.y + height * 0.5f);
    EXPECT_EQ(drawn.field_id, prompt_field_widget_id(field));
    // The window is drawn without the prompt. The anchor keeps its position and its old frame
    // number, so a reader can tell by the number that it wasn't drawn this time.
    prompt.frame({}, false);
    const BeamAnchor kept = prompt.context.data<BeamAnchor>(beam_anchor_id());
    EXPECT_EQ(kept.frame, drawn.frame);
    EXPECT_LT(kept.frame, static_cast<std::uint64_t>(prompt.context.frame_number()));
    EXPECT_EQ(kept.x, drawn.x);
}

struct Column {
    UiContext context = UiContext::create();
    std::vector<ImGuiID> ids;
    bool focus_middle = false;

    void frame(std::vector<InputEvent> events) {
        run_frame(context, std::move(events), [&] {
            // Runs inside the frame but before the buttons are submitted.
            arrow_keys_move_focus(context);
            ImGui::SetNextWindowPos({0, 0});
            ImGui::Begin("menu", nullptr, ImGuiWindowFlags_NoDecoration);
            // Refilled each frame, so that index 0, 1 and 2 are top, middle and bottom.
            ids.clear();
            for (const char* label : {"top", "middle", "bottom"}) {
                ImGui::Button(label);
                ids.push_back(ImGui::GetItemID());
                // As a click on it would.
                if (label == std::string("middle") && std::exchange(focus_middle, false)) {
                    ImGui::SetFocusID(ids.back(), ImGui::GetCurrentWindow());
                }
            }
            ImGui::End();
        });
    }
    ImGuiID focused() const { return context.imgui()->NavId; }
};

TEST(ArrowKeys, DownAndUpMoveTheFocusAndDownWinsInOneFrame) {
    // focused is an index into ids and each case starts on the middle one, so 1 means no move: a
    // release and the left arrow leave the focus where it was.
    const struct {
        std::vector<InputEvent> events;
        std::size_t focused;
    } cases[] = {
        {{key(Key::ArrowDown, true)}, 2},
        {{key(Key::ArrowUp, true), key(Key::ArrowUp, false)}, 0},
        {{key(Key::ArrowUp, true), key(Key::ArrowDown, true)}, 2},
        {{key(Key::ArrowDown, false)}, 1},
        {{key(Key::ArrowLeft, true)}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        Column column;
        column.frame({});
        // The second frame sets the focus on the middle button and the third lets it settle before
        // the arrow keys arrive.
        column.focus_middle = true;
        column.frame({});
        column.frame({});
        ASSERT_EQ(column.focused(), column.ids[1]);
        column.frame(c.events);
        // Gives ImGui a further frame to carry out the move requested with the keys.
        column.frame({});
        EXPECT_EQ(column.focused(), column.ids[c.focused]);
    }
}

}  // namespace
}  // namespace varlo::ui
