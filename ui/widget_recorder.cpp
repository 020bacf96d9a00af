/*
 * Submits Dear ImGui items and, right after each one, copies its last-item data into a list kept
 * in the UI context. The draw helpers go through record_item or record_exactly, which append to
 * the list that current() hands out and empties on first use in a new frame. frame_widgets and
 * find_widget then read that list, while keyboard_focus looks at the toolkit's state alone. A
 * record must be taken before another item is submitted, or it would describe the wrong one.
 */
#include "ui/widget_recorder.hpp"

#include <imgui_stdlib.h>

#include <algorithm>

namespace varlo::ui {

namespace {

// The emptying is lazy: the first access under a new frame number replaces the whole store, so
// references and pointers into the previous frame's records must not be kept across frames.
FrameWidgets& current(UiContext& context) {
    FrameWidgets& widgets = context.data<FrameWidgets>(ImHashStr("widget recorder"));
    if (widgets.frame != context.frame_number()) {
        widgets = FrameWidgets{};
        widgets.frame = context.frame_number();
    }
    return widgets;
}

// "Save##2" gives "Save", and "##2" gives an empty view. The result points into the argument's
// characters, so it must not outlive them.
std::string_view visible_part(std::string_view text) {
    const auto hidden = text.find("##");
    return hidden == std::string_view::npos ? text : text.substr(0, hidden);
}

// Takes the text uncut, which text_cell relies on; the other helpers come through record_item. The
// id, rectangle and hover state come from whatever item was submitted last.
void record_exactly(UiContext& context, std::string_view text, WidgetKind kind, bool clicked) {
    const ImGuiContext& g = *context.imgui();
    WidgetRecord record;
    record.id = g.LastItemData.ID;
    record.label = std::string(text);
    record.rect = g.LastItemData.Rect;
    record.kind = kind;
    record.senses_clicks = kind == WidgetKind::button || kind == WidgetKind::text_field ||
                           kind == WidgetKind::selectable || kind == WidgetKind::combo;
    record.hovered = ImGui::IsItemHovered();
    record.disabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
    record.clicked = clicked;
    current(context).widgets.push_back(std::move(record));
}

}  // namespace

void record_item(UiContext& context, std::string_view text, WidgetKind kind, bool clicked) {
    record_exactly(context, visible_part(text), kind, clicked);
}

void label(UiContext& context, std::string_view text, std::optional<ImU32> colour) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    // Passing the end pointer lets the view be unterminated, and "%" is not read as a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (colour) ImGui::PopStyleColor();
    record_item(context, text, WidgetKind::label);
}

bool button(UiContext& context, std::string_view text) {
    // The toolkit wants a terminated string, which a view does not promise. The copy keeps any
    // "##" part because the id is hashed from it, though the record drops it.
    const std::string owned(text);
    const bool clicked = ImGui::Button(owned.c_str());
    record_item(context, text, WidgetKind::button, clicked);
    return clicked;
}

bool selectable(UiContext& context, std::string_view text, bool selected) {
    const std::string owned(text);
    // The width is measured without the "##" part, so the clickable area ends with the visible
    // text instead of filling the row.
    const bool clicked = ImGui::Selectable(owned.c_str(), selected, ImGuiSelectableFlags_None,
                                           ImVec2(ImGui::CalcTextSize(owned.c_str(), nullptr, true).x, 0.0f));
    record_item(context, text, WidgetKind::selectable, clicked);
    return clicked;
}

CellResponse text_cell(UiContext& context, int id, std::string_view text, bool selected, ImU32 colour, ImVec2 size) {
    // Each cell uses the same "##cell" label, so the pushed id is what tells cells apart.
    ImGui::PushID(id);
    // Must be read before the selectable, which moves the cursor on; the text is later drawn at
    // this spot.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    if (size.y <= 0.0f) size.y = ImGui::GetTextLineHeight();
    CellResponse response;
    response.clicked = ImGui::Selectable("##cell", selected, ImGuiSelectableFlags_AllowDoubleClick, size);
    // With AllowDoubleClick the selectable also reports the second press, so double_clicked is
    // true only together with clicked.
    response.double_clicked = response.clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    // Drawn as plain glyphs: the toolkit's text calls would end the text at
    // "##".
    ImGui::GetWindowDrawList()->AddText(at, colour, text.data(), text.data() + text.size());
    record_exactly(context, text, WidgetKind::selectable, response.clicked);
    ImGui::PopID();
    return response;
}

bool text_field(UiContext& context, std::string_view id_label, std::string& line, float width) {
    const std::string owned(id_label);
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputText(owned.c_str(), &line);
    // The record's click is a mouse press on the field, while the return value says whether the
    // text changed; typing alone therefore records no click.
    record_item(context, id_label, WidgetKind::text_field, ImGui::IsItemClicked());
    return changed;
}

bool hint_field(UiContext& context, std::string_view id_label, std::string& line, std::string_view hint, float width) {
    const std::string owned_label(id_label);
    const std::string owned_hint(hint);
    ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::InputTextWithHint(owned_label.c_str(), owned_hint.c_str(), &line);
    // The id still comes from id_label; only the recorded label is the hint, cut at "##" like
    // other labels.
    record_item(context, hint, WidgetKind::text_field, ImGui::IsItemClicked());
    return changed;
}

void hover_text(UiContext& context, std::string_view text) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    // Going through label puts the tooltip's text among the frame's records too, but only while it
    // is shown.
    label(context, text);
    ImGui::EndTooltip();
}

// Works the answers out afresh on each call, so a call in the middle of a frame covers just the
// widgets recorded so far. Clearing first keeps repeated calls from listing a hovered id twice.
const FrameWidgets& frame_widgets(UiContext& context) {
    FrameWidgets& widgets = current(context);
    const ImGuiContext& g = *context.imgui();
    widgets.hovered.clear();
    widgets.clicked.reset();
    widgets.focused.reset();
    widgets.focused_is_text_field = false;
    // An active widget replaces a navigation match found earlier, and a navigation match is taken
    // only while this is null, so drawing order does not decide between them.
    const WidgetRecord* focused = nullptr;
    for (const WidgetRecord& record : widgets.widgets) {
        if (record.hovered) widgets.hovered.push_back(record.id);
        if (record.clicked && !widgets.clicked) widgets.clicked = record.id;
        // Plain text has id 0, and ActiveId is 0 when nothing is held; without this skip a label
        // would count as focused.
        if (record.id == 0) continue;
        // Being edited or held down wins; a navigation id counts only while
        // the arrow keys made it visible, never the one the toolkit hands out
        // on its own.
        if (g.ActiveId == record.id) focused = &record;
        else if (focused == nullptr && !g.NavDisableHighlight && g.NavId == record.id) focused = &record;
    }
    if (focused != nullptr) {
        widgets.focused = focused->id;
        widgets.focused_is_text_field = focused->kind == WidgetKind::text_field;
    }
    return widgets;
}

KeyboardFocus keyboard_focus(UiContext& context) {
    const ImGuiContext& g = *context.imgui();
    KeyboardFocus focus;
    if (g.ActiveId != 0) {
        focus.id = g.ActiveId;
        // The editing state can keep the id of a field edited earlier, so it counts only when it
        // equals the active id.
        focus.text_field = g.InputTextState.ID == g.ActiveId;
    } else if (g.NavId != 0 && !g.NavDisableHighlight) {
        focus.id = g.NavId;
    }
    return focus;
}

// Compares with the stored label, so a button drawn as "Save##1" is found as "Save". The pointer
// goes stale once another widget is recorded, since the vector may move, or a new frame begins.
const WidgetRecord* find_widget(UiContext& context, std::string_view text) {
    const auto& widgets = current(context).widgets;
    const auto found = std::find_if(widgets.begin(), widgets.end(),
                                    [&](const WidgetRecord& record) { return record.label == text; });
    return found == widgets.end() ? nullptr : &*found;
}

const WidgetRecord* find_widget(UiContext& context, ImGuiID id) {
    const auto& widgets = current(context).widgets;
    const auto found =
        std::find_if(widgets.begin(), widgets.end(), [&](const WidgetRecord& record) { return record.id == id; });
    return found == widgets.end() ? nullptr : &*found;
}

}  // namespace varlo::ui
