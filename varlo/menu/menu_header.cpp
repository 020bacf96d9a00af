/*
 * Draws the two rows at the top of the game menu from the MenuScreen it is given. Account status
 * and the last leaderboard flow one way, into coloured labels laid out from the right edge, while
 * clicks flow back through references into the screen's tab and leaderboard flag. Right-aligned
 * pieces need their width before they are drawn, so each is measured first and drawn by a
 * callback.
 */
#include "varlo/menu/menu_header.hpp"

#include <imgui.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "server/backend/backend_records.hpp"
#include "ui/rows.hpp"
#include "ui/widget_recorder.hpp"

namespace varlo {

namespace {

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

// The closure owns the text, so a formatted temporary outlives this call, but it borrows the
// context and must be drawn while that lives. The width is taken before the text is moved away.
ui::RowItem label_item(ui::UiContext& context, std::string text, ImU32 colour) {
    const float width = text_width(text);
    return {width, [&context, text = std::move(text), colour] { ui::label(context, text, colour); }};
}

}  // namespace

Rating header_rating(const MyPlace& place) {
    return rating_of(RatingReply{place.rating, place.provisional, place.peak, std::nullopt});
}

// Items are pushed from the right edge inwards: status, place, rating, name reads on screen as
// name, rating, #12, status.
void status_text(ui::UiContext& context, const MenuScreen& screen) {
    const AccountStatus& status = screen.account_status;
    std::vector<ui::RowItem> items;
    switch (status.state) {
    case AccountStatus::State::connecting:
        items.push_back(label_item(context, "connecting...", weak_text_colour));
        break;
    case AccountStatus::State::offline:
        items.push_back(label_item(context, "offline \u00b7 varlo servers not reachable", status_grey_colour));
        break;
    case AccountStatus::State::not_signed_in:
        items.push_back(label_item(context,
                                   status.backend_answered ? "online \u00b7 not signed in (login in the console)"
                                                           : "offline \u00b7 not signed in (login in the console)",
                                   status_grey_colour));
        break;
    case AccountStatus::State::signed_in:
        items.push_back(label_item(context, "online \u00b7 signed in through steam", status_green_colour));
        // Until a leaderboard with the player's own entry has arrived, only the name and the
        // status show.
        if (screen.last_leaderboard && screen.last_leaderboard->me) {
            const MyPlace& place = *screen.last_leaderboard->me;
            const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
            if (place.position) items.push_back(label_item(context, fmt::format("#{}", *place.position), text));
            items.push_back(label_item(context, format_rating(header_rating(place)), text));
        }
        items.push_back(label_item(context, status.name, strong_text_colour));
        break;
    }
    ui::right_to_left_row(items);
}

void menu_status(ui::UiContext& context, const MenuScreen& screen) {
    ui::label(context, "varlo", strong_text_colour);
    ImGui::SameLine();
    status_text(context, screen);
}

void leaderboard_button(ui::UiContext& context, bool& leaderboard_open) {
    if (ui::selectable(context, "leaderboard", leaderboard_open)) leaderboard_open = !leaderboard_open;
}

void menu_tabs(ui::UiContext& context, MenuTab& tab, bool& leaderboard_open) {
    for (std::size_t index = 0; index < menu_tab_labels.size(); ++index) {
        // The index is the enum value, so the labels must keep MenuTab's order: index 2 is both
        // "replays" and MenuTab::replays.
        const auto value = static_cast<MenuTab>(index);
        if (index > 0) ImGui::SameLine();
        if (ui::selectable(context, menu_tab_labels[index], tab == value) && tab != value) tab = value;
    }
    ImGui::SameLine();
    // The width must be measured from the same text that leaderboard_button draws.
    const std::vector<ui::RowItem> items{
        {text_width("leaderboard"), [&] { leaderboard_button(context, leaderboard_open); }}};
    ui::right_to_left_row(items);
}

void menu_header(ui::UiContext& context, MenuScreen& screen) {
    ImGui::Dummy(ImVec2(0.0f, 4.0f));
    menu_status(context, screen);
    menu_tabs(context, screen.tab, screen.leaderboard_open);
    ImGui::Dummy(ImVec2(0.0f, 2.0f));
}

}  // namespace varlo
