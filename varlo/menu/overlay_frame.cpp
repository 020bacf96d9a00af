// The overlays inside the menu frame: painting on the root area, the
// scoreboard rows as the toolkit's click areas, and the player menu's
// window with its rows.

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "common/text.hpp"
#include "ui/terminal_rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/menu_header.hpp"
#include "varlo/menu/overlays.hpp"

namespace varlo {

namespace {

// Paints the game's overlays onto the current ImGui window and, when a scoreboard row is open, a
// small menu window for that player. draw_overlays paints first, since the painting takes row
// clicks through ToolkitRowAreas and returns the row whose menu is open and its corner. That menu
// then turns clicks into clipboard text or console commands in the frame's list. The open row and
// the last copy live in the frame's state between calls, while the reveal is rebuilt for each menu
// drawn.
constexpr std::chrono::milliseconds copied_shows_for{1500};

class ToolkitRowAreas final : public ScoreboardPointerAreas {
public:
    explicit ToolkitRowAreas(ui::UiContext& context) : context_(context) {}

    // Registers the box as an ImGui item without moving the layout cursor, so rows painted by hand
    // still get hover and click handling. The label holds the slot number, which keeps ids apart
    // between rows.
    RowPointer row_area(std::uint8_t client, ImRect box) override {
        const std::string label = fmt::format("score row {}", client);
        const ImGuiID id = ImGui::GetID(label.c_str());
        RowPointer pointer;
        // ItemAdd gives false for a clipped item; such a row returns the default pointer and is
        // not recorded.
        if (!ImGui::ItemAdd(box, id)) return pointer;
        bool held = false;
        pointer.clicked = ImGui::ButtonBehavior(box, id, &pointer.hovered, &held);
        ui::record_item(context_, label, ui::WidgetKind::button, pointer.clicked);
        return pointer;
    }

private:
    ui::UiContext& context_;
};

void grey_row(ui::UiContext& context, std::string_view text) {
    ui::label(context, text, ui::secondary_text_colour);
}

std::string sensitivity_text(const Sens& sens) {
    if (const auto* value = std::get_if<SensValue>(&sens)) {
        return fmt::format("cm/360 {} · dpi {}", format_f32(value->cm360), value->dpi);
    }
    return std::holds_alternative<SensPrivate>(sens) ? "private" : "not shared";
}

// The mute word and the name quoted for the console; a name that quoting
// cannot hold gives nothing, so a click never runs a second command.
std::optional<std::string> mute_command(std::string_view word, std::string_view name) {
    if (name.find_first_of("\"\n\r") != std::string_view::npos) return std::nullopt;
    return fmt::format("{} \"{}\"", word, name);
}

// Just one copy is remembered, so copying the steam id ends the mark on the sensitivity row at
// once. The limit is exclusive: 1499 ms after the click still counts, 1500 ms does not.
bool copied_recently(const PlayerMenuState& state, std::string_view what, Instant now) {
    return state.copied && state.copied->what == what && now - state.copied->at < copied_shows_for;
}

constexpr const char* player_menu_window = "##player menu";

// The player menu's corner moved left or up just enough for the menu, at
// its size of the last frame, to stay on the screen: beside the scoreboard
// on a narrow screen its rows would be cut off.
ImVec2 on_screen(ImVec2 corner, ImVec2 display) {
    const ImGuiWindow* shown = ImGui::FindWindowByName(player_menu_window);
    // The window does not exist before its first Begin, so the first time there is no size to fit
    // and the corner stays as given.
    if (shown == nullptr) return corner;
    // With a 316 wide menu on an 800 wide screen, a corner at 774 moves to 484. A menu larger than
    // the screen lands at 0, keeping its top left visible.
    const auto within = [](float at, float size, float room) { return std::max(0.0f, std::min(at, room - size)); };
    return ImVec2(within(corner.x, shown->Size.x, display.x), within(corner.y, shown->Size.y, display.y));
}

}  // namespace

ui::RevealState player_menu_reveal(Instant now) {
    ui::RevealState reveal;
    // Started a second ago: an infinite rate over no time at all would be
    // NaN characters, which counts as none shown.
    reveal.start = now - std::chrono::seconds(1);
    reveal.rate = std::numeric_limits<float>::infinity();
    reveal.duration = 0.6f;
    reveal.lead = 0.15f;
    ui::update_reveal(reveal, now);
    return reveal;
}

void player_menu(ui::UiContext& context, const ScoreRow& row, bool sens_copied, bool steam_copied, bool muted,
                 ui::RevealState& reveal, PlayerMenuState& state, Instant now, std::vector<std::string>& commands) {
    // Takes no height but holds the auto-sized window at least 300 wide.
    ImGui::Dummy(ImVec2(300.0f, 0.0f));
    ui::label(context, row.name, strong_text_colour);
    grey_row(context, fmt::format("sensitivity  {}", sensitivity_text(row.sens)));
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    if (const auto* value = std::get_if<SensValue>(&row.sens)) {
        if (ui::terminal_action_row(context, reveal, "> copy cm/360 ",
                                    sens_copied ? "copied" : "their cm/360 to the clipboard")) {
            ImGui::SetClipboardText(format_f32(value->cm360).c_str());
            state.copied = PlayerMenuState::Copy{"sens", now};
        }
    } else {
        grey_row(context, "  copy cm/360   not shared by them");
    }
    if (row.steam_id) {
        if (ui::terminal_action_row(context, reveal, "> copy steam64",
                                    steam_copied ? "copied" : "their steam id to the clipboard")) {
            ImGui::SetClipboardText(fmt::format("{}", *row.steam_id).c_str());
            state.copied = PlayerMenuState::Copy{"steam", now};
        }
    } else {
        grey_row(context, "  copy steam64  not signed in");
    }
    const std::string_view mute_button = muted ? "> unmute      " : "> mute        ";
    if (ui::terminal_action_row(context, reveal, mute_button,
                                muted ? "hear their voice and chat again" : "their voice and chat, for you")) {
        // The command word is cut from the button's own text, so "> unmute      " gives "unmute";
        // changing the label changes the command sent.
        const std::string_view word = trim_white_space(mute_button.substr(2));
        if (std::optional<std::string> command = mute_command(word, row.name)) commands.push_back(std::move(*command));
    }
    if (ui::terminal_action_row(context, reveal, "> vote kick   ", "everyone votes: f1 yes, f2 no")) {
        // The vote names the slot, not the player's name, so it needs no quoting.
        commands.push_back(fmt::format("callvote kick {}", row.slot));
    }
    grey_row(context, "  report       coming later");
}

void draw_overlays(ui::UiContext& context, MenuFrame& frame, Instant now) {
    if (frame.overlay == nullptr) return;
    DrawListPainter painter(*ImGui::GetWindowDrawList(), context);
    ToolkitRowAreas areas(context);
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const std::optional<PlayerMenuPlace> place =
        paint_overlays(painter, *frame.overlay, ImRect(ImVec2(0.0f, 0.0f), display), areas, frame.player_menu_target);
    // Commands last until the next call that has an overlay, so they must be taken before then.
    // Clearing ahead of the early return also drops old ones when no menu is open.
    frame.overlay_commands.clear();
    if (!place || frame.player_menu_state == nullptr) return;
    PlayerMenuState& state = *frame.player_menu_state;
    ui::RevealState reveal = player_menu_reveal(now);
    ImGui::SetNextWindowPos(on_screen(place->top_left, display));
    // Padding and border are read by Begin, so they are pushed before it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f, 8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 225));
    ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(90, 90, 90, 255));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(player_menu_window, nullptr, flags)) {
        // Both copied flags are worked out before the menu handles clicks, so "copied" first shows
        // on the frame after the click.
        player_menu(context, *place->row, copied_recently(state, "sens", now), copied_recently(state, "steam", now),
                    place->muted != 0, reveal, state, now, frame.overlay_commands);
    }
    // ImGui needs End even when Begin returned false, and the pops below must match the two
    // colours and two variables pushed.
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(2);
}

}  // namespace varlo
