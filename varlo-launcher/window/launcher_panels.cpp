/*
 * Draws one frame of the launcher window and gathers what the user asked for. launcher_panels lays
 * out a top, a bottom and a central area from the LauncherWindow; clicks and an entered prompt
 * line leave an action in a shared FrameAction, which is returned instead of being carried out
 * here. Picks in the version lists are written straight into the window. The news goes through a
 * layout kept between frames, and texts drawn through the reveal are recorded unscrambled.
 */
#include "varlo-launcher/window/launcher_panels.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/version_tag.hpp"
#include "ui/panels.hpp"
#include "ui/rows.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo-launcher/shortcut_row.hpp"
#include "varlo-launcher/window/megabytes.hpp"
#include "varlo-launcher/window/message_line_view.hpp"

namespace varlo {

namespace {

using Kinds = LauncherActionKinds;

const ImGuiID prompt_field_id = ImHashStr("launcher prompt");

constexpr ImU32 strong_colour = IM_COL32(255, 255, 255, 255);
constexpr ImU32 plain_colour = IM_COL32(210, 210, 210, 255);
constexpr ImU32 weak_colour = IM_COL32(110, 110, 110, 255);

ImU32 colour_of(TextStyle style) {
    switch (style) {
        case TextStyle::plain:
            return plain_colour;
        case TextStyle::weak:
            return weak_colour;
        case TextStyle::strong:
            return strong_colour;
        case TextStyle::grey:
            return ui::secondary_text_colour;
    }
    return plain_colour;
}

// The frame's action: a later one replaces an earlier one.
struct FrameAction {
    std::optional<LauncherAction> action;
    void leave(LauncherAction next) { action = std::move(next); }
};

void gap(float points) { ImGui::Dummy(ImVec2(0.0f, points)); }

void styled(ui::UiContext& context, std::string_view text, TextStyle style) {
    ui::label(context, text, colour_of(style));
}

// A revealed label: drawn scrambled, recorded under its own text.
void revealed(ui::UiContext& context, LauncherWindow& window, std::string_view text, TextStyle style) {
    const std::string shown = ui::scramble_text(window.reveal, text);
    ImGui::PushStyleColor(ImGuiCol_Text, colour_of(style));
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
    ui::record_item(context, text, ui::WidgetKind::label);
}

// A plain toolkit button whose label is revealed.
bool revealed_button(ui::UiContext& context, LauncherWindow& window, std::string_view label) {
    const std::string id_label = ui::scramble_text(window.reveal, label) + "##" + std::string(label);
    const bool clicked = ImGui::Button(id_label.c_str());
    ui::record_item(context, label, ui::WidgetKind::button, clicked);
    return clicked;
}

// ImGui hides the part after ## but counts it in the button's ID, so the two buttons that read
// "install" stay apart as "install##first" and "install##older". A true result implies `enabled`,
// which older_versions relies on.
bool enabled_button(ui::UiContext& context, std::string_view label, bool enabled, std::string_view id) {
    const std::string id_label = std::string(label) + "##" + std::string(id);
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(id_label.c_str()) && enabled;
    ui::record_item(context, label, ui::WidgetKind::button, clicked);
    ImGui::EndDisabled();
    return clicked;
}

bool is_installed(const LauncherWindow& window, std::string_view version) {
    return std::find(window.installed.begin(), window.installed.end(), version) != window.installed.end();
}

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

void top_panel(ui::UiContext& context, LauncherWindow& window) {
    gap(6.0f);
    revealed(context, window, fmt::format("varlo launcher {}", build_version), TextStyle::strong);
    ImGui::SameLine();
    const std::vector<StyledText> account = account_line_texts(window.account);
    std::vector<ui::RowItem> items;
    // Laid from the right edge leftwards: the last label first.
    for (auto at = account.rbegin(); at != account.rend(); ++at) {
        // The closure refers to an element of `account`, so that vector must stay unchanged until
        // right_to_left_row has drawn it. For a name, "#12" and "online", "online" is added first
        // and so stands at the right edge.
        items.push_back({text_width(at->text), [&context, &label = *at] { styled(context, label.text, label.style); }});
    }
    ui::right_to_left_row(items);
    for (std::string_view line : {"[startup line 1]", "[startup line 2]", "[startup line 3]"})
        revealed(context, window, line, TextStyle::grey);
    gap(4.0f);
}

void installed_versions_box(ui::UiContext& context, LauncherWindow& window) {
    if (window.installed.empty()) {
        styled(context, no_version_text, TextStyle::plain);
        return;
    }
    ImGui::AlignTextToFramePadding();
    styled(context, "version", TextStyle::plain);
    ImGui::SameLine();
    const std::string shown = find_picked_version(window.settings, window.installed).value_or("");
    // The 60 points leave room beside the name for the arrow and the padding: a name 100 wide gets
    // the minimum of 200, one 180 wide gets 240.
    ImGui::SetNextItemWidth(std::max(200.0f, text_width(shown) + 60.0f));
    const bool open = ImGui::BeginCombo("##installed versions", shown.c_str());
    ui::record_item(context, "installed versions", ui::WidgetKind::combo);
    if (!open) return;
    for (std::size_t index = 0; index < window.installed.size(); ++index) {
        const std::string& name = window.installed[index];
        // Takes the first entry for the newest, so it relies on the order installed_versions
        // gives. The suffix is for display; picked_version gets the bare name.
        const std::string entry = index == 0 ? fmt::format("{} (newest)", name) : name;
        ImGui::PushID(static_cast<int>(index));
        if (ui::selectable(context, entry, name == shown)) window.settings.picked_version = name;
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

void bottom_panel(ui::UiContext& context, LauncherWindow& window, FrameAction& frame) {
    gap(2.0f);
    installed_versions_box(context, window);
    draw_message_line(context, window.message);
    if (std::optional<std::string> line = ui::terminal_prompt(context, "varlo>", prompt_field_id, window.prompt_text))
        frame.leave(Kinds::Command{std::move(*line)});
    gap(4.0f);
}

void game_row(ui::UiContext& context, LauncherWindow& window, FrameAction& frame, bool any_installed) {
    if (ui::terminal_button(context, window.reveal, "> launch game  ", "play varlo", any_installed).clicked)
        frame.leave(Kinds::Launch{LaunchTarget::game});
    ImGui::SameLine();
    const ImGuiStyle& style = ImGui::GetStyle();
    // The field's fixed width, the gap and the button, as shortcut_row draws them.
    const float row_width = 300.0f + style.ItemSpacing.x + text_width("shortcut") + 2.0f * style.FramePadding.x;
    // The row's width has to be known before its content is drawn. With a spacing of 8, a padding
    // of 4 and "shortcut" 56 wide, it is 300 + 8 + 56 + 8 = 372. If shortcut_row draws something
    // else, the sum must change with it.
    const ui::RowItem row{row_width, [&] {
                              if (shortcut_row(context, LaunchTarget::game, window.settings.game_options))
                                  frame.leave(Kinds::MakeShortcut{LaunchTarget::game});
                          }};
    ui::right_to_left_row(std::span(&row, 1));
}

// `older` must not be empty, since front() gives the first pick; updates_box checks that. Its
// pointers lead into window.releases, which has to stay unchanged while this runs.
void older_versions(ui::UiContext& context, LauncherWindow& window, FrameAction& frame,
                    const std::vector<const Release*>& older) {
    ImGui::SameLine();
    ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
    ImGui::SameLine();
    styled(context, "older versions", TextStyle::plain);
    if (!window.older_pick) window.older_pick = older.front()->version;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(std::max(160.0f, text_width(*window.older_pick) + 60.0f));
    const bool open = ImGui::BeginCombo("##older versions", window.older_pick->c_str());
    ui::record_item(context, "older versions list", ui::WidgetKind::combo);
    if (open) {
        for (std::size_t index = 0; index < older.size(); ++index) {
            ImGui::PushID(static_cast<int>(index));
            if (ui::selectable(context, older[index]->version, older[index]->version == *window.older_pick))
                window.older_pick = older[index]->version;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // The kept pick can be missing from `older`, for example once it has been installed. The
    // search then gives end(), which disables the button, so `**picked` is reached only with a
    // real entry.
    const auto picked = std::find_if(older.begin(), older.end(),
                                     [&](const Release* release) { return release->version == *window.older_pick; });
    ImGui::SameLine();
    const bool clicked = enabled_button(context, "install", !window.installing && picked != older.end(), "older");
    ui::hover_text(context, "for watching demos recorded with it");
    if (clicked) frame.leave(Kinds::Install{**picked});
}

// Needs window.releases to hold a list, which central_area checks. With 1.3, 1.2 and 1.1 on the
// server and 1.2 installed, the first button offers 1.3 and the older versions hold 1.1 alone.
void updates_box(ui::UiContext& context, LauncherWindow& window, FrameAction& frame) {
    const std::vector<Release>& releases = *window.releases;
    ImGui::AlignTextToFramePadding();
    if (releases.empty()) {
        styled(context, "updates: no versions on the server yet", TextStyle::weak);
    } else {
        const Release& first = releases.front();
        if (is_installed(window, first.version)) {
            styled(context, fmt::format("up to date ({})", first.version), TextStyle::plain);
        } else {
            styled(context, fmt::format("new version {} ({} mb)", first.version, megabytes_text(first.bytes)),
                   TextStyle::plain);
            ImGui::SameLine();
            if (enabled_button(context, "install", !window.installing, "first")) frame.leave(Kinds::Install{first});
        }
        std::vector<const Release*> older;
        for (std::size_t index = 1; index < releases.size(); ++index) {
            if (!is_installed(window, releases[index].version)) older.push_back(&releases[index]);
        }
        if (!older.empty()) older_versions(context, window, frame, older);
    }
    if (window.installing) {
        ImGui::SameLine();
        styled(context, fmt::format("installing {}...", *window.installing), TextStyle::weak);
    }
}

// The news as the box shows it and its wrapped lines, kept while the news
// and the width stay: a 64 KiB text is neither counted nor wrapped again in
// every frame. The reveal's random characters stand in for printing ASCII
// ones only (blanks and line breaks stay), so in the monospace font the
// lines of the whole text fit the revealed part too.
struct NewsLayout {
    std::size_t source_size = 0;
    std::string source_prefix;  // as much of the news as decides the display text
    std::string display;
    std::uint64_t characters = 0;
    // Negative until the text is wrapped. The widths asked for are at least 1, so this matches
    // none of them and forces a wrap.
    float width = -1.0f;
    float font_size = -1.0f;
    // Start and end of each line as byte offsets into `display`, the end not included, without the
    // line break.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
};

void update_display(NewsLayout& layout, std::string_view news) {
    // A character that the cut could split is at most 4 bytes long.
    const std::string_view prefix = news.substr(0, news_box_limit + 4);
    // Equal length and prefix mean an equal display text, because bytes past the prefix affect it
    // only by being there. News that differs solely beyond the prefix, at the same length, needs
    // no new layout.
    if (layout.source_size == news.size() && layout.source_prefix == prefix) return;
    layout.source_size = news.size();
    layout.source_prefix = std::string(prefix);
    layout.display = news_display_text(news);
    layout.characters = ui::count_text_chars(layout.display);
    layout.width = -1.0f;
}

// Splits the display text at line breaks and wraps each paragraph to the width. With room for
// three characters, "ab cd\n\nef" gives the lines (0,2), (3,5), (6,6) and (7,9): the blank at 2 is
// dropped, and the empty paragraph keeps a line because the inner loop runs at least once.
void wrap_news(NewsLayout& layout, float width) {
    ImFont* font = ImGui::GetFont();
    layout.width = width;
    layout.font_size = ImGui::GetFontSize();
    layout.lines.clear();
    const char* const begin = layout.display.data();
    const char* const end = begin + layout.display.size();
    const float scale = layout.font_size / font->FontSize;
    const char* at = begin;
    while (at < end) {
        const char* paragraph_end = std::find(at, end, '\n');
        do {
            const char* line_end =
                paragraph_end == at ? at : font->CalcWordWrapPositionA(scale, at, paragraph_end, width);
            if (line_end == at && at < paragraph_end) ++line_end;  // a glyph wider than the box
            layout.lines.emplace_back(static_cast<std::size_t>(at - begin), static_cast<std::size_t>(line_end - begin));
            at = line_end;
            while (at < paragraph_end && *at == ' ') ++at;  // the wrap's blank starts no line
        } while (at < paragraph_end);
        // Steps over the line break if there is one; a break at the very end of the text starts no
        // further line.
        at = paragraph_end + (paragraph_end < end ? 1 : 0);
    }
}

// Scrambles the text anew in each frame but reuses the lines wrapped from `display`. Their byte
// offsets are applied to `shown`, so this depends on the reveal replacing characters byte for
// byte.
void news_text(ui::UiContext& context, LauncherWindow& window, const std::string& news) {
    NewsLayout& layout = context.data<NewsLayout>(ImHashStr("launcher news layout"));
    update_display(layout, news);
    const std::string shown = ui::scramble_text(window.reveal, layout.display, layout.characters);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    if (layout.width != width || layout.font_size != ImGui::GetFontSize()) wrap_news(layout, width);
    // The lines the reveal reached so far.
    const auto reached = std::partition_point(layout.lines.begin(), layout.lines.end(), [&](const auto& line) {
        // True for a leading run of lines, as partition_point needs, because the starts ascend.
        // With the lines (0,2), (3,5), (6,6), (7,9) and 4 bytes shown, the first two are reached
        // and the second is drawn in part; with 6 shown, the empty line at 6 counts too.
        return line.first < shown.size() || (line.first == shown.size() && line.second == line.first);
    });
    ImGui::PushStyleColor(ImGuiCol_Text, plain_colour);
    // Only the lines in view are laid out.
    ImGuiListClipper clipper;
    // The lines all have the same height, which lets the clipper work out those in view from the
    // count alone.
    clipper.Begin(static_cast<int>(reached - layout.lines.begin()), ImGui::GetTextLineHeightWithSpacing());
    while (clipper.Step()) {
        for (int line = clipper.DisplayStart; line < clipper.DisplayEnd; ++line) {
            const auto [from, to] = layout.lines[static_cast<std::size_t>(line)];
            ImGui::TextUnformatted(shown.data() + from, shown.data() + std::min(to, shown.size()));
        }
    }
    ImGui::PopStyleColor();
    // The whole display text is recorded, including lines scrolled out of view or not yet
    // revealed.
    ui::record_item(context, layout.display, ui::WidgetKind::label);
}

void news_box(ui::UiContext& context, LauncherWindow& window) {
    // News already received wins over an unreachable backend, so it stays on screen when a later
    // update check fails.
    if (!window.news) {
        revealed(context, window,
                 window.backend_unreachable ? "no news: varlo servers not reachable" : "getting the news...",
                 TextStyle::weak);
    } else if (is_all_white_space(*window.news)) {
        revealed(context, window, "no news yet", TextStyle::weak);
    } else {
        news_text(context, window, *window.news);
    }
}

void central_area(ui::UiContext& context, LauncherWindow& window, FrameAction& frame) {
    const bool any_installed = !window.installed.empty();
    gap(4.0f);
    game_row(context, window, frame, any_installed);
    ui::terminal_button(context, window.reveal, "> launch editor", "comes later", false);
    if (ui::terminal_button(context, window.reveal, "> launch server",
                            "host a server: pick the map, mode and settings, start it and watch it", any_installed)
            .clicked)
        frame.leave(Kinds::OpenServerApp{});
    ImGui::Separator();
    if (revealed_button(context, window, "check for updates")) frame.leave(Kinds::CheckForUpdates{});
    // The list is missing while a check runs and after one has failed; backend_unreachable tells
    // the two apart.
    if (window.releases) {
        updates_box(context, window, frame);
    } else {
        styled(context, window.backend_unreachable ? "updates: varlo servers not reachable" : "checking for updates...",
               TextStyle::weak);
    }
    gap(4.0f);
    revealed(context, window, "news", TextStyle::strong);
    // A size of zero takes the room that is left, so the news has to stay the last item. EndChild
    // must be called whatever BeginChild returned.
    ImGui::BeginChild("##news", ImVec2(0.0f, 0.0f), false);
    news_box(context, window);
    ImGui::EndChild();
}

}  // namespace

// A text of exactly the limit is returned whole. A longer one is cut and gets an ellipsis, 3 bytes
// in UTF-8, so the result can be slightly longer than the limit.
std::string news_display_text(std::string_view news) {
    if (news.size() <= news_box_limit) return std::string(news);
    // The boundary shows within a character's length past the limit.
    return cut_on_char_boundary(std::string(news.substr(0, news_box_limit + 4)), news_box_limit) + "\u2026";
}

// Lists the parts from left to right; top_panel lays them out in reverse. The states with fixed
// texts return early, so std::get is left with Online, and a missing rating or position leaves its
// part out.
std::vector<StyledText> account_line_texts(const AccountState& account) {
    using State = AccountStateKinds;
    if (std::holds_alternative<State::Connecting>(account.value)) return {{"connecting\u2026", TextStyle::weak}};
    if (std::holds_alternative<State::Offline>(account.value))
        return {{"offline \u00b7 varlo servers not reachable", TextStyle::weak}};
    if (std::holds_alternative<State::NotSignedIn>(account.value))
        return {{"online \u00b7 not signed in (the game signs you in through steam)", TextStyle::weak}};
    const auto& online = std::get<State::Online>(account.value);
    std::vector<StyledText> texts{{online.name, TextStyle::strong}};
    if (!online.rating_text.empty()) texts.push_back({online.rating_text, TextStyle::plain});
    if (online.position) texts.push_back({fmt::format("#{}", *online.position), TextStyle::plain});
    texts.push_back({"online", TextStyle::plain});
    return texts;
}

// The side panels come before the central area, which gets the space they leave. Since the bottom
// panel is drawn before the central one, a button clicked there replaces a prompt line entered in
// the same frame.
std::optional<LauncherAction> launcher_panels(ui::UiContext& context, LauncherWindow& window) {
    FrameAction frame;
    ui::terminal_prompt_yields_to_clicks(context, prompt_field_id);
    ui::RootArea root(context);
    root.panel({.id = "launcher top", .side = ui::PanelSide::top}, [&] { top_panel(context, window); });
    root.panel({.id = "launcher bottom", .side = ui::PanelSide::bottom}, [&] { bottom_panel(context, window, frame); });
    root.central([&] { central_area(context, window, frame); });
    return std::move(frame.action);
}

}  // namespace varlo
