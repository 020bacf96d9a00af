/*
 * Draws the server browser with ImGui and turns clicks into changes of the ServerBrowser it is
 * given. Each frame the body draws the source tabs and the filter row, which write their choices
 * straight into that state, then works out the visible list once and hands it to both the table
 * and the details row. A join asked for in either place travels up through one optional address,
 * which the caller gets back; nothing here connects. Each PushID must meet its PopID on every
 * path, since widget identity rests on ImGui's ID stack.
 */
#include "varlo/browser/browser_window.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "ui/widget_recorder.hpp"
#include "ui/windows.hpp"
#include "varlo/browser/browser_filters.hpp"
#include "varlo/browser/master_list.hpp"
#include "varlo/browser/server_lists.hpp"

namespace varlo {

namespace {

constexpr std::array<std::pair<std::string_view, ServerSource>, 4> source_tabs{{{"official", ServerSource::official},
                                                                               {"community", ServerSource::community},
                                                                               {"favourites", ServerSource::favourites},
                                                                               {"history", ServerSource::history}}};

// The index is cast to BrowserColumn in head_row and server_row, so this order must match the
// enum's values. The column weights in server_list go by the same index.
constexpr std::array<std::string_view, 9> column_names{"pw",      "name", "map",     "mode",  "players",
                                                       "ping",    "tick", "netmode", "ranked"};

// The filter compares these words exactly with what a server reports, so a server with some other
// word shows only under "any".
constexpr std::array<std::string_view, 2> netmode_words{"q3", "source"};

constexpr float map_field_width = 100.0f;
constexpr float add_field_width = 160.0f;
constexpr float combo_width = 110.0f;
constexpr float max_ping_width = 70.0f;
constexpr float max_ping_speed = 0.25f;  // per point dragged
// A max ping of 0 means no limit, so the limits that can be set run from 1 to 999.
constexpr int max_ping_limit = 999;

std::string address_text(const SocketAddress& address) { return socket_address_text(address); }

// Puts the next group of the filter row beside the last one when it fits,
// else on a new line, so the row wraps in a narrow area.
class WrappingRow {
public:
    // The width is that of the whole group, label and widget together, because only the start of a
    // group may wrap. With the last item ending at 500, a spacing of 8 and a width of 140, the
    // group stays on the line if the right edge is at 648 or more. It must run just before the
    // group's first item, as it measures from the last item drawn.
    void next(float width) {
        const ImGuiStyle& style = ImGui::GetStyle();
        if (!first_) {
            const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
        }
        first_ = false;
    }

private:
    // Before the first group the last item drawn lies outside this row, so its rectangle must not
    // decide the wrap.
    bool first_ = true;
};

// Includes the gap that SameLine leaves between the label and its widget.
float label_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + ImGui::GetStyle().ItemSpacing.x;
}

// Leaves the cursor on the label's line, so the caller must draw its widget next. The text is
// lowered by the frame padding to line up with that widget's own text.
void filter_label(ui::UiContext& context, WrappingRow& row, std::string_view text, float widget_width) {
    row.next(label_width(text) + widget_width);
    ImGui::AlignTextToFramePadding();
    ui::label(context, text);
    ImGui::SameLine();
}

// A combo box whose shown value and entries are outside text: drawn as
// plain glyphs, the toolkit's own preview would end a name at "##". The
// index of the entry clicked, if any.
std::optional<std::size_t> text_combo(ui::UiContext& context, std::string_view name, std::string_view shown,
                                      std::span<const std::string> entries, std::size_t current) {
    // The draw list and the cursor are taken before BeginCombo, because while the list is open the
    // current window is its popup, and the shown value would be drawn there.
    ImDrawList* drawn_in = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(combo_width);
    const std::string id = fmt::format("##{}", name);
    // The "##" keeps the label out of sight while still giving the combo its ID, and the empty
    // preview leaves the box free for the text drawn below.
    const bool open = ImGui::BeginCombo(id.c_str(), "", ImGuiComboFlags_None);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    // The clip stops one frame height short of the right edge, where the arrow button sits, so a
    // long value is cut off before it.
    const ImVec4 clip(at.x, at.y, at.x + combo_width - height, at.y + height);
    const std::string text = shown_server_text(shown);
    // A null font and a size of 0 stand for the current font and its size.
    drawn_in->AddText(nullptr, 0.0f, ImVec2(at.x + padding.x, at.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                      text.data(), text.data() + text.size(), 0.0f, &clip);
    // EndCombo may be called only after BeginCombo returned true, hence the early return here.
    if (!open) {
        // Closed, the combo is the last item; open, its list's window is.
        ui::record_item(context, name, ui::WidgetKind::combo);
        return std::nullopt;
    }
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string entry = shown_server_text(entries[i]);
        if (ui::text_cell(context, static_cast<int>(i), entry, i == current, ImGui::GetColorU32(ImGuiCol_Text),
                          ImVec2(0.0f, ImGui::GetTextLineHeight()))
                .clicked) {
            // The loop goes on after a click, so the rest of the list is still drawn in this
            // frame.
            chosen = i;
        }
    }
    ImGui::EndCombo();
    return chosen;
}

// A click here takes effect in the same frame, as the list is worked out later. The selection, the
// filters and the sort are left as they were.
void source_row(ui::UiContext& context, ServerBrowser& browser) {
    bool first = true;
    for (const auto& [name, source] : source_tabs) {
        if (!first) ImGui::SameLine();
        first = false;
        if (ui::selectable(context, name, browser.source == source)) browser.source = source;
    }
}

// "any" takes index 0, so the modes sit one place further on: with two modes, choosing entry 2
// stores modes[1] and choosing entry 0 clears the filter. A stored mode that no server reports now
// leaves the current index at 0, but is still shown in the box, so the player can see why the list
// is short.
void mode_filter(ui::UiContext& context, ServerBrowser& browser, WrappingRow& row,
                 const std::vector<std::string>& modes) {
    filter_label(context, row, "mode", combo_width);
    std::vector<std::string> entries{"any"};
    entries.insert(entries.end(), modes.begin(), modes.end());
    std::size_t current = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        if (modes[i] == browser.filters.mode) current = i + 1;
    }
    const std::string shown = browser.filters.mode.empty() ? std::string("any") : browser.filters.mode;
    ImGui::PushID("mode filter");
    const std::optional<std::size_t> chosen = text_combo(context, "mode filter", shown, entries, current);
    ImGui::PopID();
    if (chosen) browser.filters.mode = *chosen == 0 ? std::string() : modes[*chosen - 1];
}

void map_filter(ui::UiContext& context, ServerBrowser& browser, WrappingRow& row) {
    filter_label(context, row, "map", map_field_width);
    ui::text_field(context, "##map", browser.filters.map_text, map_field_width);
}

void max_ping_filter(ui::UiContext& context, ServerBrowser& browser, WrappingRow& row) {
    filter_label(context, row, "max ping", max_ping_width);
    // DragInt needs an int, so it works on a copy. A stored value above the limit is shown as 999
    // and stays unchanged until the player moves the control.
    int value = static_cast<int>(std::min<std::uint32_t>(browser.filters.max_ping, max_ping_limit));
    // max_ping_text: "any" at 0, else the number without decimals.
    const char* format = value == 0 ? "any" : "%d";
    ImGui::SetNextItemWidth(max_ping_width);
    // At a quarter per point, dragging 40 points changes the limit by 10. The clamp flag also
    // holds typed numbers to the range, which dragging limits alone would not.
    if (ImGui::DragInt("##max ping", &value, max_ping_speed, 0, max_ping_limit, format,
                       ImGuiSliderFlags_AlwaysClamp)) {
        browser.filters.max_ping = static_cast<std::uint32_t>(std::clamp(value, 0, max_ping_limit));
    }
    ui::record_item(context, "max ping value", ui::WidgetKind::other);
}

// Index 0 is "any" and stored as 0; entry i stands for ticks[i - 1]. The box shows the stored rate
// even when it is no longer among the choices.
void tick_filter(ui::UiContext& context, ServerBrowser& browser, WrappingRow& row,
                 const std::vector<std::uint32_t>& ticks) {
    filter_label(context, row, "tick", combo_width);
    std::vector<std::string> entries{"any"};
    std::size_t current = 0;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        entries.push_back(fmt::format("{}", ticks[i]));
        if (ticks[i] == browser.filters.tick) current = i + 1;
    }
    const std::string shown = browser.filters.tick == 0 ? std::string("any") : fmt::format("{}", browser.filters.tick);
    ImGui::PushID("tick filter");
    const std::optional<std::size_t> chosen = text_combo(context, "tick filter", shown, entries, current);
    ImGui::PopID();
    if (chosen) browser.filters.tick = *chosen == 0 ? 0 : ticks[*chosen - 1];
}

// The choices are fixed words rather than values gathered from the servers, so they are offered
// even while the list is empty.
void netmode_filter(ui::UiContext& context, ServerBrowser& browser, WrappingRow& row) {
    filter_label(context, row, "netmode", combo_width);
    std::vector<std::string> entries{"any"};
    std::size_t current = 0;
    for (std::size_t i = 0; i < netmode_words.size(); ++i) {
        entries.emplace_back(netmode_words[i]);
        if (netmode_words[i] == browser.filters.netmode) current = i + 1;
    }
    const std::string shown = browser.filters.netmode.empty() ? std::string("any") : browser.filters.netmode;
    ImGui::PushID("netmode filter");
    const std::optional<std::size_t> chosen = text_combo(context, "netmode filter", shown, entries, current);
    ImGui::PopID();
    if (chosen) browser.filters.netmode = *chosen == 0 ? std::string() : std::string(netmode_words[*chosen - 1]);
}

// Writes the new state straight into the filter. The name is copied because ImGui needs a
// zero-terminated string, which a string_view does not promise.
void check_box(ui::UiContext& context, WrappingRow& row, std::string_view name, bool& value) {
    row.next(label_width(name) + ImGui::GetFrameHeight());
    const std::string owned(name);
    const bool changed = ImGui::Checkbox(owned.c_str(), &value);
    ui::record_item(context, name, ui::WidgetKind::other, changed);
}

void filter_row(ui::UiContext& context, ServerBrowser& browser) {
    // Neither set of choices looks at the filters, so picking one mode does not empty the mode
    // menu of the others.
    const std::vector<std::string> modes = mode_choices(browser);
    const std::vector<std::uint32_t> ticks = tick_choices(browser);
    WrappingRow row;
    mode_filter(context, browser, row, modes);
    map_filter(context, browser, row);
    max_ping_filter(context, browser, row);
    tick_filter(context, browser, row, ticks);
    netmode_filter(context, browser, row);
    check_box(context, row, "not full", browser.filters.not_full);
    check_box(context, row, "not empty", browser.filters.not_empty);
    check_box(context, row, "ranked only", browser.filters.ranked_only);
    check_box(context, row, "no password", browser.filters.no_password);
}

// The sorted column carries "^" when ascending and "v" when descending. The rows were ordered
// before this runs, so a click on a head reorders them in the next frame.
void head_row(ui::UiContext& context, ServerBrowser& browser) {
    ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
    for (std::size_t i = 0; i < column_names.size(); ++i) {
        ImGui::TableNextColumn();
        const auto column = static_cast<BrowserColumn>(i);
        const bool sorted = browser.sort_column == column;
        const std::string name =
            sorted ? fmt::format("{} {}", column_names[i], browser.sort_descending ? "v" : "^")
                   : std::string(column_names[i]);
        if (ui::selectable(context, name, sorted)) set_sort_column(browser, column);
    }
}

// One row; a click selects it, a double click asks to join it.
void server_row(ui::UiContext& context, ServerBrowser& browser, const SocketAddress& address,
                std::optional<SocketAddress>& join) {
    // An address can be without an entry, for instance a saved favourite; its cells are then drawn
    // empty, but the row can still be selected and joined.
    const ServerEntry* entry = browser.entries.find(address);
    // Read once before the cells, so the whole row agrees on its highlight; a click shows from the
    // next frame.
    const bool selected = browser.selected == address;
    ImGui::TableNextRow();
    const std::string row_id = address_text(address);
    // The address keeps cells with the same number in different rows apart, and lets a row keep
    // its identity when the sort moves it.
    ImGui::PushID(row_id.c_str());
    for (std::size_t i = 0; i < column_names.size(); ++i) {
        ImGui::TableNextColumn();
        const auto column = static_cast<BrowserColumn>(i);
        const std::string text = entry != nullptr ? browser_cell_text(*entry, address, column) : std::string();
        const bool grey = entry != nullptr && cell_is_grey(*entry, column);
        const ImU32 colour = grey ? grey_text : ImGui::GetColorU32(ImGuiCol_Text);
        const ui::CellResponse response = ui::text_cell(context, static_cast<int>(i), text, selected, colour);
        if (response.clicked) browser.selected = address;
        if (response.double_clicked) join = address;
    }
    ImGui::PopID();
}

// The first case that holds wins: a fetch under way is reported on every tab, even on an empty
// favourites or history tab. An official or community tab with nothing to show falls through to
// "no servers match".
void empty_list_line(ui::UiContext& context, const ServerBrowser& browser) {
    std::string_view line = "no servers match";
    if (browser.list_fetch) {
        line = "getting the server list...";
    } else if (browser.source == ServerSource::favourites && browser.favourites.empty()) {
        line = "no favourites yet: select a server and press add to favourites";
    } else if (browser.source == ServerSource::history && browser.history.empty()) {
        line = "no servers joined yet";
    }
    ui::label(context, line, grey_text);
}

// Only the rows in view are laid out; the rest only take their height.
void server_list(ui::UiContext& context, ServerBrowser& browser, const std::vector<SocketAddress>& shown,
                 std::optional<SocketAddress>& join) {
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp |
                                      ImGuiTableFlags_RowBg | ImGuiTableFlags_PadOuterX;
    // An empty list gives up one line of its height for the message drawn under the table. The
    // height is kept at 1 or more because ImGui reads zero or a negative size as a request to fill
    // the space.
    const float below = shown.empty() ? ImGui::GetTextLineHeightWithSpacing() : 0.0f;
    if (ImGui::BeginTable("server list", static_cast<int>(column_names.size()), flags,
                          ImVec2(0.0f, std::max(ImGui::GetContentRegionAvail().y - below, 1.0f)))) {
        // Shares of the width rather than points: they add up to 9, so the name column takes about
        // a third.
        static constexpr std::array<float, 9> weights{0.4f, 3.0f, 1.2f, 1.0f, 0.8f, 0.6f, 0.5f, 0.8f, 0.7f};
        for (std::size_t i = 0; i < column_names.size(); ++i) {
            const std::string name(column_names[i]);
            ImGui::TableSetupColumn(name.c_str(), ImGuiTableColumnFlags_WidthStretch, weights[i]);
        }
        // Keeps the head row in place while the servers scroll beneath it; ImGui wants this set
        // before the first row.
        ImGui::TableSetupScrollFreeze(0, 1);
        head_row(context, browser);
        // The clipper takes all rows to be as tall as the first one it measures, so a row of
        // another height would upset the scrolling.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(shown.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                server_row(context, browser, shown[static_cast<std::size_t>(row)], join);
            }
        }
        ImGui::EndTable();
    }
    if (shown.empty()) empty_list_line(context, browser);
}

void details_row(ui::UiContext& context, ServerBrowser& browser, const std::vector<SocketAddress>& shown,
                 std::optional<SocketAddress>& join) {
    ImGui::Separator();
    // A selection hidden by the filters counts as none, and stays.
    const bool counting = browser.selected && std::ranges::find(shown, *browser.selected) != shown.end();
    if (!counting) ImGui::BeginDisabled();
    // Testing the selection again makes sure that join is never set from a hidden or absent one.
    if (ui::button(context, "join") && counting) join = browser.selected;
    if (!counting) ImGui::EndDisabled();
    ImGui::SameLine();
    if (ui::button(context, "refresh")) refresh_server_list(browser, browser.backend_base);
    if (counting) {
        ImGui::SameLine();
        // Looked up afresh each frame, so the button changes its wording in the frame after a
        // click. On the favourites tab a removed server also leaves the list then.
        const bool favourite = std::ranges::find(browser.favourites, *browser.selected) != browser.favourites.end();
        if (favourite) {
            if (ui::button(context, "remove from favourites")) remove_favourite(browser);
        } else if (ui::button(context, "add to favourites")) {
            add_favourite(browser);
        }
    }
    if (browser.source == ServerSource::favourites) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ui::label(context, "add a server:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(add_field_width);
        // The typed text lives in the browser state, so it outlasts the frame and a change of tab.
        ImGui::InputTextWithHint("##add a server", "ip:port", &browser.add_text);
        ui::record_item(context, "add a server field", ui::WidgetKind::text_field, ImGui::IsItemClicked());
        ImGui::SameLine();
        if (ui::button(context, "add")) add_typed_server(browser);
    }
    ui::label(context, browser.status, grey_text);
}

}  // namespace

// Replaces each control character with U+FFFD and encodes the rest again. That character takes
// three bytes, so the result can outgrow the reserved size. The loop relies on every decoded
// length being at least 1.
std::string shown_server_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, at);
        append_utf8(shown, is_control_char(decoded.code_point) ? U'\uFFFD' : decoded.code_point);
        at += decoded.length;
    }
    return shown;
}

// A server without info has only its address and its state to show, in the name and map columns.
// Texts that came from a server pass through shown_server_text, while numbers are formatted here.
std::string browser_cell_text(const ServerEntry& entry, const SocketAddress& address, BrowserColumn column) {
    if (!entry.info) {
        if (column == BrowserColumn::name) return address_text(address);
        if (column == BrowserColumn::map) return entry.sent_at ? "asking..." : "no answer";
        return {};
    }
    const ServerEntryInfo& info = *entry.info;
    switch (column) {
    case BrowserColumn::pw:
        return info.password ? "pw" : "";
    case BrowserColumn::name: {
        const std::string name = shown_server_text(info.name);
        // The version is compared but not itself shown; the note tells the player why the row is
        // grey.
        return info.version != version_tag ? fmt::format("{} (other version)", name) : name;
    }
    case BrowserColumn::map:
        return shown_server_text(info.map);
    case BrowserColumn::mode:
        return shown_server_text(info.mode);
    case BrowserColumn::players:
        return fmt::format("{} / {}", info.players, info.max_players);
    case BrowserColumn::ping:
        return entry.ping ? fmt::format("{}", ping_milliseconds(*entry.ping)) : std::string("-");
    case BrowserColumn::tick:
        return fmt::format("{}", info.tick);
    case BrowserColumn::netmode:
        return shown_server_text(info.netmode);
    case BrowserColumn::ranked:
        return info.ranked ? "yes" : "";
    }
    return {};
}

// Without info only the map cell is grey, as it holds the "asking..." or "no answer" note; the
// address keeps the normal colour. With info the whole row is grey when the versions differ.
bool cell_is_grey(const ServerEntry& entry, BrowserColumn column) {
    if (!entry.info) return column == BrowserColumn::map;
    return entry.info->version != version_tag;
}

std::optional<SocketAddress> server_browser_body(ui::UiContext& context, ServerBrowser& browser) {
    std::optional<SocketAddress> join;
    ImGui::PushID("server browser");
    source_row(context, browser);
    ImGui::Separator();
    filter_row(context, browser);
    ImGui::Separator();
    // After the filters, so a filter changed in this frame applies in it.
    const std::vector<SocketAddress> shown = visible_servers(browser);
    // The details panel's height is set aside first and the list takes what is left. In a very low
    // window that could be zero or less, which BeginChild would read as a wish to fill the space.
    const float list_height = std::max(ImGui::GetContentRegionAvail().y - details_panel_height, 1.0f);
    if (ImGui::BeginChild("servers", ImVec2(0.0f, list_height))) server_list(context, browser, shown, join);
    // Unlike EndTable and EndCombo, EndChild must be called whatever BeginChild returned.
    ImGui::EndChild();
    if (ImGui::BeginChild("server details", ImVec2(0.0f, 0.0f))) details_row(context, browser, shown, join);
    ImGui::EndChild();
    ImGui::PopID();
    return join;
}

std::optional<SocketAddress> server_browser_window(ui::UiContext& context, ServerBrowser& browser) {
    // In the main menu the body is drawn into the caller's own window, and window_open is left
    // alone.
    if (browser.in_main_menu) return server_browser_body(context, browser);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ui::WindowSpec spec;
    spec.title = "server browser";
    spec.close_button = true;
    spec.default_size = ImVec2(browser_window_width, browser_window_height);
    spec.position = ImVec2(display.x * 0.5f, display.y * 0.5f);
    // The pivot puts the window's middle, not its corner, on the display's centre: at 1920 by 1080
    // that is the point 960, 540.
    spec.pivot = ImVec2(0.5f, 0.5f);
    std::optional<SocketAddress> join;
    const ui::WindowResult window = ui::draw_window(spec, [&] { join = server_browser_body(context, browser); });
    // This can only close the window, never open it: both the close button and a join do so.
    browser.window_open = browser.window_open && !window.close_pressed && !join;
    return join;
}

}  // namespace varlo
