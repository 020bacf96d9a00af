/*
 * Draws the library screen for one frame and gathers what its widgets ask for as command lines.
 * The left panel comes first because it can change the selection; library_tab then rebuilds the
 * file list and drops a pick that belongs to another entry, so the central panel draws only
 * matching data. The widgets write into a shared FrameLines, and after drawing library_tab joins
 * those lines in a fixed order. A clicked file is also loaded at that point, so its preview
 * appears in the next frame.
 */
#include "varlo/library/library_screen.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>

#include "common/cvar.hpp"
#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/library/library_commands.hpp"
#include "varlo/library/library_entries.hpp"
#include "varlo/library/library_listing.hpp"
#include "varlo/library/library_preview.hpp"
#include "varlo/settings/screen/settings_widgets.hpp"

namespace varlo {

namespace {

constexpr float section_gap = 6.0f;
constexpr float volume_step = 0.05f;
constexpr float volume_slider_width = 140.0f;
constexpr float panel_edge_width = 6.0f;

// What the frame's widgets asked for, kept apart so the lines come back in
// their order whatever the drawing order.
struct FrameLines {
    std::vector<std::string> left;
    std::vector<std::string> central;
    std::optional<std::string> clicked;  // the row clicked (not double-clicked)
    std::optional<std::string> use;      // the value asked to be used
};

void grey(ui::UiContext& context, std::string_view text) { ui::label(context, text, ui::secondary_text_colour); }

// The pointer leads into the console's own storage, and it is null when no cvar has that name; the
// callers test for that.
const Cvar* cvar_named(const Console& console, std::string_view name) {
    const std::optional<CvarHandle> handle = find_cvar(console, name);
    return handle ? &console[*handle] : nullptr;
}

// Ticked while the mute cvar reads 0 or is missing; anything else, a value
// that is no number included, is muted.
bool sound_on(const Console& console, const audio::SoundSlot& slot) {
    const Cvar* mute = cvar_named(console, slot.mute_cvar);
    if (mute == nullptr) return true;
    const std::optional<float> number = parse_f32(trim_white_space(mute->value));
    // The value is compared as a number, so zero written another way, such as 0.0, still counts as
    // on.
    return number && *number == 0.0f;
}

// The entry must have a slot. The box keeps no state of its own: the tick is read from the cvar in
// each frame, and a click only queues the line that changes it.
void mute_box(ui::UiContext& context, const Console& console, const LibraryEntry& entry, FrameLines& lines) {
    bool on = sound_on(console, *entry.slot);
    const bool toggled = ImGui::Checkbox("##mute", &on);
    ui::record_item(context, fmt::format("mute {}", entry.title), ui::WidgetKind::button, toggled);
    hover_text(context, on ? "on: click to mute" : "muted: click to turn on");
    // The checkbox has already flipped `on`, so it holds the wanted state here. Clicking a ticked
    // box leaves it false, and the line asks for mute to be true.
    if (toggled) lines.left.push_back(mute_line(entry.slot->mute_cvar, !on));
    ImGui::SameLine();
}

void entry_list(ui::UiContext& context, const Console& console, const std::vector<LibraryEntry>& entries,
                LibraryState& state, FrameLines& lines) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LibraryEntry& entry = entries[i];
        // A header is drawn when the section differs from that of the entry before, so entries of
        // one section must stand next to each other; a section split in two would get two headers.
        if (i == 0 || entry.section != entries[i - 1].section) {
            if (i > 0) ImGui::Dummy(ImVec2(0.0f, section_gap));
            grey(context, fmt::format("[{}]", entry.section));
        }
        // The mute boxes share the label "##mute", so the index is pushed to give each row its own
        // ids.
        ImGui::PushID(static_cast<int>(i));
        if (entry.slot != nullptr) mute_box(context, console, entry, lines);
        if (ui::selectable(context, fmt::format("> {}", entry.title), state.selected == i)) state.selected = i;
        ImGui::PopID();
    }
}

void left_panel(ui::UiContext& context, const Console& console, const std::vector<LibraryEntry>& entries,
                LibraryState& state, FrameLines& lines) {
    // A reference into the context's storage under this id, so the width set by dragging below is
    // still there in the next frame.
    float& width = context.data<float>(ImGui::GetID("library entries width"));
    // A width of zero or less counts as not set yet and takes the default.
    if (width <= 0.0f) width = library_entries_width;
    ImGui::BeginChild("library entries", ImVec2(width, 0.0f), true);
    entry_list(context, console, entries, state, lines);
    ImGui::EndChild();
    // The panel's inner edge, dragged to resize it.
    ImGui::SameLine(0.0f, 0.0f);
    // The button fills the height that is left, and at least one point, because ImGui asserts on
    // an invisible button without a size.
    ImGui::InvisibleButton("library entries edge",
                           ImVec2(panel_edge_width, std::max(ImGui::GetContentRegionAvail().y, 1.0f)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    // Testing for active instead of hovered keeps the drag going when the mouse runs ahead of the
    // narrow edge. At a width of 100, a move of -10 gives 96, the minimum. The panel is already
    // drawn, so the new width shows in the next frame.
    if (ImGui::IsItemActive()) width = std::max(library_entries_min_width, width + ImGui::GetIO().MouseDelta.x);
    ImGui::SameLine(0.0f, 0.0f);
}

// For sounds and fonts the preview area is left out entirely, which gives its height to the file
// list.
bool has_preview(LibraryKind kind) {
    return kind != LibraryKind::sound_file && kind != LibraryKind::font_file;
}

// The name "> play" plays without a pick: the slot's file cvar, else its
// first default with the fallback model; the single hitsound's cvar.
std::string unpicked_play_name(const Console& console, const LibraryEntry& entry) {
    if (entry.slot == nullptr) {
        const Cvar* file = cvar_named(console, entry.cvar_name);
        return file == nullptr ? std::string() : std::string(trim_white_space(file->value));
    }
    if (const Cvar* file = cvar_named(console, entry.slot->file_cvar)) {
        const std::string_view value = trim_white_space(file->value);
        // A blank file cvar is treated like a missing one, and both go on to the slot's defaults.
        if (!value.empty()) return std::string(value);
    }
    if (entry.slot->default_files.empty()) return {};
    std::string name(entry.slot->default_files.front());
    for (std::size_t star = name.find('*'); star != std::string::npos; star = name.find('*', star)) {
        name.replace(star, 1, audio::fallback_model);
        star += audio::fallback_model.size();
    }
    return name;
}

void volume_slider(ui::UiContext& context, const Cvar& volume, std::string_view volume_cvar, FrameLines& lines) {
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label(context, "volume");
    ImGui::SameLine();
    // NaN is caught first because std::clamp would let it through. A value outside the range is
    // only shown clamped, so 1.5 sits at 1 and the cvar stays as it is until the slider is moved.
    const float shown = std::isnan(volume.number) ? 0.0f : std::clamp(volume.number, 0.0f, 1.0f);
    float moved = shown;
    ImGui::SetNextItemWidth(volume_slider_width);
    const bool changed = ImGui::SliderFloat("##volume", &moved, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
    ui::record_item(context, "volume slider", ui::WidgetKind::other);
    if (!changed) return;
    // Rounds to the nearest step: 0.33 / 0.05 is 6.6, which rounds to 7 and gives 0.35.
    const float stepped = std::round(moved / volume_step) * volume_step;
    // A move that rounds back to the shown value queues nothing, for example from 0.5 to 0.51.
    if (stepped != shown) lines.central.push_back(volume_line(volume_cvar, stepped));
}

void file_picker(ui::UiContext& context, const Console& console, const LibraryEntry& entry, const LibraryState& state,
                 FrameLines& lines) {
    ImGui::AlignTextToFramePadding();
    if (!state.pick) {
        grey(context, "click a file to preview it, double-click to use it");
    } else {
        ui::label(context, fmt::format("picked: \"{}\"", state.pick->name));
        ImGui::SameLine();
        // The name goes on as it was listed, untrimmed; turning it into a command is left to
        // use_line at the end of library_tab.
        if (ui::button(context, "> use")) lines.use = state.pick->name;
    }
    if (entry.kind != LibraryKind::sound_file) return;
    ImGui::SameLine();
    if (ui::button(context, "> play")) {
        // Once there is a pick its name decides, even a blank one; the entry's own sound is used
        // only without a pick.
        const std::string name = state.pick ? std::string(trim_white_space(state.pick->name))
                                            : unpicked_play_name(console, entry);
        if (std::optional<std::string> line = play_line(name)) lines.central.push_back(std::move(*line));
    }
    // An entry without a slot has no volume cvar to show, so the row ends after the play button.
    if (entry.slot == nullptr) return;
    if (const Cvar* volume = cvar_named(console, entry.slot->volume_cvar)) {
        volume_slider(context, *volume, entry.slot->volume_cvar, lines);
    }
}

// Drawn before the file list, so a letter typed here, or a clear by the button, already narrows or
// widens the list in the same frame.
void name_filter(ui::UiContext& context, LibraryState& state) {
    ImGui::AlignTextToFramePadding();
    ui::label(context, "search");
    ImGui::SameLine();
    hint_field(context, "##library filter", state.filter, "part of a name", library_filter_width);
    if (!state.filter.empty()) {
        ImGui::SameLine();
        if (ui::button(context, "x")) state.filter.clear();
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    grey(context, fmt::format("{} found", state.listing ? state.listing->files.size() : 0));
}

// Both texts are only viewed, so their owners must outlive the row's drawing. They differ for the
// default row, whose label wraps the value in an explanation.
struct FileRow {
    std::string_view value;
    std::string_view label;
    bool yours = false;
};

// `current` must arrive trimmed and in lower case, as central_panel prepares it, because only the
// row's side is lowered here. The caller must also have pushed an id, since the rows share the
// label "##file".
void file_row(ui::UiContext& context, const FileRow& row, std::string_view current, const LibraryState& state,
              FrameLines& lines) {
    // Compared by name without regard to case, so the default row and a listed file with the same
    // name are both marked as picked.
    const bool picked = state.pick && ascii_lower(state.pick->name) == ascii_lower(row.value);
    // The label is outside text: drawn as it is over the selectable, never
    // read for an id or a format.
    const ImVec2 size = ImGui::CalcTextSize(row.label.data(), row.label.data() + row.label.size());
    // Taken before the selectable moves the cursor on, so that the text lands on top of it.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable("##file", picked, ImGuiSelectableFlags_AllowDoubleClick, size);
    ui::record_item(context, row.label, ui::WidgetKind::selectable, clicked);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), row.label.data(),
                                        row.label.data() + row.label.size());
    if (clicked) {
        // The selectable reports both kinds of click, so this check sorts them: a double-click
        // asks for use, and a plain click only picks the file.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
            lines.use = std::string(row.value);
        } else {
            lines.clicked = std::string(row.value);
        }
    }
    if (ascii_lower(row.value) == current) {
        ImGui::SameLine();
        grey(context, "in use");
    }
    if (row.yours) {
        ImGui::SameLine();
        grey(context, "yours");
    }
}

// The listing's items whose names hold the filter, trimmed and lowered.
const std::vector<std::size_t>& filtered_files(LibraryListing& listing, std::string_view filter_text) {
    const std::string filter = ascii_lower(trim_white_space(filter_text));
    // A fresh listing has no filtered_by, which differs even from an empty filter, so the first
    // call fills `shown`.
    if (listing.filtered_by == filter) return listing.shown;
    // The filter is lowered but the names are searched as stored, so matching relies on names in
    // lower case. An empty filter is found in every name and keeps the whole list.
    const auto holds_filter = [&](std::size_t i) { return listing.files[i].name.find(filter) != std::string::npos; };
    if (listing.filtered_by && filter.find(*listing.filtered_by) != std::string::npos) {
        // A filter holding the last one (a letter typed) can only keep
        // names that one kept.
        std::erase_if(listing.shown, [&](std::size_t i) { return !holds_filter(i); });
    } else {
        // Reached when the new filter doesn't contain the last one, as when "roc" is cut back to
        // "ro": names dropped earlier may match again, so the whole list is searched.
        listing.shown.clear();
        for (std::size_t i = 0; i < listing.files.size(); ++i) {
            if (holds_filter(i)) listing.shown.push_back(i);
        }
    }
    listing.filtered_by = filter;
    return listing.shown;
}

// Needs a listing in the state; library_tab makes sure of one before drawing. The references into
// it hold because it isn't replaced while the list is drawn.
void file_list(ui::UiContext& context, const Cvar& cvar, std::string_view current, LibraryState& state,
               FrameLines& lines) {
    const std::vector<LibraryFile>& files = state.listing->files;
    const std::vector<std::size_t>& shown = filtered_files(*state.listing, state.filter);
    // Kept outside the loop because the default row only views this text.
    const std::string default_label = fmt::format("(default: \"{}\")", cvar.default_value);
    ImGui::BeginChild("library files", ImVec2(0.0f, 0.0f), false);
    ImGuiListClipper clipper;
    // One row more than the matches, for the default, which the filter never hides. Row 3, for
    // example, shows the match at place 2 of `shown`.
    clipper.Begin(static_cast<int>(shown.size() + 1));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            ImGui::PushID(row);
            if (row == 0) {
                file_row(context, {cvar.default_value, default_label, false}, current, state, lines);
            } else {
                const LibraryFile& file = files[shown[static_cast<std::size_t>(row - 1)]];
                file_row(context, {file.name, file.name, file.yours}, current, state, lines);
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

void central_panel(ui::UiContext& context, LibraryState& state, const Console& console, const LibraryEntry& entry,
                   const Cvar& cvar, const std::filesystem::path& data_folder, FrameLines& lines) {
    // Prepared once here, so the rows don't each trim and lower the cvar's value again.
    const std::string current = ascii_lower(trim_white_space(cvar.value));
    ImGui::BeginChild("library entry", ImVec2(0.0f, 0.0f), false);
    ui::label(context, entry.title, IM_COL32(255, 255, 255, 255));
    grey(context, fmt::format("in use: {} = \"{}\"", cvar.name, cvar.value));
    grey(context, fmt::format("your own go in {}/", (data_folder / std::string(entry.folder)).string()));
    file_picker(context, console, entry, state, lines);
    if (has_preview(entry.kind)) library_preview_area(context, state, model_preview_status(state));
    name_filter(context, state);
    file_list(context, cvar, current, state, lines);
    ImGui::EndChild();
}

}  // namespace

std::vector<std::string> library_tab(ui::UiContext& context, LibraryState& state, const Console& console,
                                     GameFiles& game_files, const std::filesystem::path& data_folder) {
    const std::vector<LibraryEntry> entries = library_entries();
    FrameLines lines;
    ImGui::PushID("library");
    left_panel(context, console, entries, state, lines);
    // The list of entries must not be empty, or the subtraction would wrap round. A selection past
    // the end moves to the last entry.
    state.selected = std::min(state.selected, entries.size() - 1);
    const LibraryEntry& entry = entries[state.selected];
    if (!state.listing || state.listing->entry != state.selected) {
        // The last two members start empty, so the filter kept from the entry before is applied
        // afresh to the new files.
        state.listing = LibraryListing{state.selected, list_entry_files(entry, game_files, data_folder), {}, {}};
    }
    // Names mean something only within their entry, so the pick goes, with its textures, before
    // the central panel could show it under another title.
    if (state.pick && state.pick->entry != state.selected) state.pick.reset();
    const Cvar* cvar = cvar_named(console, entry.cvar_name);
    if (cvar != nullptr) {
        ImGui::BeginGroup();
        central_panel(context, state, console, entry, *cvar, data_folder, lines);
        ImGui::EndGroup();
    }
    ImGui::PopID();
    std::vector<std::string> queued = std::move(lines.left);
    // Without the entry's cvar the central panel wasn't drawn, so there can be no click or use to
    // handle.
    if (cvar == nullptr) return queued;
    queued.insert(queued.end(), lines.central.begin(), lines.central.end());
    if (lines.clicked) {
        // The old images are released before the new ones load, so the two sets aren't held at
        // once.
        state.pick.reset();
        PickPreview loaded = load_pick_preview(entry, *lines.clicked, game_files, data_folder, context);
        state.pick = LibraryPick{*lines.clicked, state.selected, std::move(loaded)};
        if (entry.kind == LibraryKind::sound_file) {
            if (std::optional<std::string> line = play_line(*lines.clicked)) queued.push_back(std::move(*line));
        }
    }
    if (lines.use) {
        if (std::optional<std::string> line = use_line(entry.cvar_name, *lines.use)) queued.push_back(std::move(*line));
    }
    return queued;
}

void reset_library_state(LibraryState& state) {
    // With no listing, the next library_tab builds one even though the selection hasn't changed.
    state.listing.reset();
    state.pick.reset();
}

void library_tab_panel(ui::UiContext& context, std::vector<std::string>& outgoing, LibraryState& state,
                       const Console& console, GameFiles* game_files) {
    // An empty set for when there are no game files, as library_tab takes a reference and can't be
    // given null.
    GameFiles none;
    std::vector<std::string> queued =
        library_tab(context, state, console, game_files != nullptr ? *game_files : none, data_folder());
    outgoing.insert(outgoing.end(), queued.begin(), queued.end());
}

}  // namespace varlo
