#pragma once

// What the screens drew in one toolkit frame, widget by widget, as tests,
// the menu sounds and the terminal beam need it: every widget drawn through
// the facade's helpers (label, button, text_field) or recorded after a raw
// toolkit item is kept with its id, label, rectangle, pointer state and
// whether it was disabled, and the frame answers which widgets are hovered,
// which was clicked and which holds the keyboard focus. The toolkit tracks
// a single hovered id and, with keyboard navigation off, hands a new window's first item its navigation id
// and keeps it after a click on empty space, so the focus answers here are
// our own: the widget being edited or held, else one the arrow keys moved
// the focus to.
// Entry points: record_item, label, button, selectable, text_cell,
// text_field, hint_field, hover_text, frame_widgets, keyboard_focus,
// find_widget.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.hpp"

namespace varlo::ui {

// Buttons, fields, selectable labels and combo boxes sense clicks.
enum class WidgetKind : std::uint8_t { label, button, text_field, selectable, combo, other };

struct WidgetRecord {
    ImGuiID id = 0;
    std::string label;  // as given, without the "##..." part
    ImRect rect;
    WidgetKind kind = WidgetKind::other;
    bool senses_clicks = false;
    bool hovered = false;
    bool clicked = false;
    bool disabled = false;  // drawn inside a disabled stretch: greyed, never clicked
};

struct FrameWidgets {
    int frame = -1;  // the context's frame number
    std::vector<WidgetRecord> widgets;
    // Filled by frame_widgets from the records and the toolkit's state.
    std::vector<ImGuiID> hovered;
    std::optional<ImGuiID> clicked;
    std::optional<ImGuiID> focused;
    bool focused_is_text_field = false;
};

// Records the toolkit's last item under `label`.
void record_item(UiContext& context, std::string_view label, WidgetKind kind, bool clicked = false);

// Text in the current font; `colour` straight RGBA when given.
void label(UiContext& context, std::string_view text, std::optional<ImU32> colour = std::nullopt);
// A button; true in the frame it was clicked.
bool button(UiContext& context, std::string_view text);
// A selectable label, shown selected when `selected`; true in the frame it
// was clicked.
bool selectable(UiContext& context, std::string_view text, bool selected);
// A frameless selectable showing outside text exactly as given: its
// identity is `id` under the current id stack, never the text, so "##" and
// "%" are characters like any other; it is recorded under the whole text.
// `size` as the toolkit takes it (a width of 0 spans the column).
struct CellResponse {
    bool clicked = false;
    bool double_clicked = false;
};
CellResponse text_cell(UiContext& context, int id, std::string_view text, bool selected, ImU32 colour,
                       ImVec2 size = ImVec2(0.0f, 0.0f));
// A one-line field editing `line`, as wide as `width` (toolkit rules:
// negative is "up to the right edge less that").
bool text_field(UiContext& context, std::string_view id_label, std::string& line, float width = -FLT_MIN);

// The same with `hint` shown in grey while the line is empty, `width`
// points wide; recorded under the hint.
bool hint_field(UiContext& context, std::string_view id_label, std::string& line, std::string_view hint, float width);
// Shows `text` beside the pointer while it rests on the item drawn last.
void hover_text(UiContext& context, std::string_view text);

// The records of the frame drawn last (or being drawn) with the frame's
// answers worked out.
const FrameWidgets& frame_widgets(UiContext& context);

// The keyboard focus as it stands before this frame's widgets are drawn:
// the widget being edited or held, else the one the arrow keys moved the
// focus to; a text field when the toolkit keeps the editing state of that
// widget being edited.
struct KeyboardFocus {
    std::optional<ImGuiID> id;
    bool text_field = false;
};
KeyboardFocus keyboard_focus(UiContext& context);

// The first widget whose label or id matches; none when nothing does.
const WidgetRecord* find_widget(UiContext& context, std::string_view label);
const WidgetRecord* find_widget(UiContext& context, ImGuiID id);

}  // namespace varlo::ui
