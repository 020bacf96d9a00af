#pragma once

// The rows the menus' terminal look is built from: an action row (a
// frameless button and a grey description beside it, both through the
// screen's reveal), the prompt row that hands back a submitted line, and the
// arrow keys' focus step under the names the menus call them by.
// The launcher windows' buttons and prompt are here too: a button whose
// label is revealed, with a hover text and a disabled state, and a prompt
// that holds the keyboard focus whenever no other text field has it.
// Entry points: terminal_action_row, terminal_beam, terminal_button,
// terminal_prompt, terminal_prompt_yields_to_clicks, arrow_focus_step, secondary_text_colour.

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"

namespace varlo::ui {

// Grey of the menus' secondary texts.
inline constexpr ImU32 secondary_text_colour = IM_COL32(140, 140, 140, 255);

// One row: a button without a frame showing the button text, then the
// description in grey, both scrambled with `reveal` in that order. The
// button's id is its unscrambled text, so it keeps its state while the
// shown letters change, and it is recorded under that text. True in the
// frame the button was clicked.
bool terminal_action_row(UiContext& context, RevealState& reveal, std::string_view button_text,
                         std::string_view description);

// The prompt row: `prompt` as a label (where the beam starts) and the line's
// field on the rest of the row under `field_id`. The line taken out by an
// Enter while the field had the focus, else none; the field then asks for
// the focus again.
std::optional<std::string> terminal_beam(UiContext& context, std::string_view prompt, ImGuiID field_id,
                                         std::string& line);

// What a terminal button did this frame.
struct ButtonResponse {
    bool clicked = false;
    bool hovered = false;
};

// A button showing `label` scrambled with `reveal`, its id the unscrambled
// label (recorded under it), with `hover_text` beside the pointer while it
// rests on the button (none when empty). Disabled, it is drawn greyed and
// never clicked, and its hover text still shows.
ButtonResponse terminal_button(UiContext& context, RevealState& reveal, std::string_view label,
                               std::string_view hover_text, bool enabled = true);

// The prompt of a window with no console: `prompt` as a label and the line's
// field on the rest of the row under `field_id`. The field takes the
// keyboard focus whenever no other text field holds it, so typing anywhere
// in the window goes to it. Enter hands the line over and empties the field;
// the line handed back is none when it was empty or only white space.
std::optional<std::string> terminal_prompt(UiContext& context, std::string_view prompt, ImGuiID field_id,
                                           std::string& line);

// Called at the start of a frame, before any widget: a press outside the
// prompt's field (where it was drawn last frame) takes the focus from it,
// so a widget drawn before the prompt gets the press in this same frame
// (the toolkit lets an active field go only once the field is drawn).
void terminal_prompt_yields_to_clicks(UiContext& context, ImGuiID field_id);

// Up and Down presses of this frame move the keyboard focus; Down wins.
void arrow_focus_step(UiContext& context);

}  // namespace varlo::ui
