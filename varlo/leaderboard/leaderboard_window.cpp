/*
 * Draws the panel afresh on each call from references the caller owns and hands clicks back
 * through two of them. leaderboard_window draws the top bar, then goes by the stored reply:
 * without one only the absent text follows, with one the grid sits in a scrolling child above the
 * own-place line. Rows and own place both pass their numbers through rating_of before formatting,
 * so they read alike.
 */
#include "varlo/leaderboard/leaderboard_window.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "common/text.hpp"
#include "server/backend/backend_records.hpp"
#include "ui/rows.hpp"
#include "ui/widget_recorder.hpp"
#include "varlo/settings/screen/settings_widgets.hpp"

namespace varlo {

namespace {

constexpr std::array<ImU32, 5> tier_colours{
    IM_COL32(220, 220, 220, 255), IM_COL32(79, 209, 165, 255), IM_COL32(90, 169, 255, 255),
    IM_COL32(180, 140, 255, 255), IM_COL32(242, 193, 78, 255)};

constexpr char32_t replacement_character = 0xFFFD;

Rating place_rating(const MyPlace& place) { return rating_of(RatingReply{place.rating, place.provisional, place.peak, {}}); }

}  // namespace

// The cap keeps the index within the five colours: tier 2 takes the third, and a tier of 7 would
// take the last instead of making at() throw.
ImU32 rating_colour(const Rating& rating) { return tier_colours.at(std::min<std::size_t>(rating.tier, 4)); }

std::string own_place_text(const std::optional<MyPlace>& place) {
    if (!place) return "you: sign in to see your place";
    const std::string rating = format_rating(place_rating(*place));
    if (!place->position) return fmt::format("you: {} (placed once settled)", rating);
    return fmt::format("you: #{} \u00b7 {}", *place->position, rating);
}

std::string shown_name(std::string_view name) {
    // Runs first so that the loop steps over well-formed characters. A replacement takes three
    // bytes, so the result can outgrow the reserve: "a", a tab and "b" are three bytes here and
    // five in the result.
    const std::string valid = utf8_lossy(name);
    std::string shown;
    shown.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size();) {
        const DecodedChar decoded = decode_utf8_at(valid, at);
        if (is_control_char(decoded.code_point)) {
            append_utf8(shown, replacement_character);
        } else {
            shown.append(valid, at, decoded.length);
        }
        at += decoded.length;
    }
    return shown;
}

void leaderboard_buttons(ui::UiContext& context, bool& shown, bool& refresh_requested) {
    const std::array<ui::RowItem, 2> items{{
        {button_width("x"),
         [&] {
             if (ui::button(context, "x")) shown = false;
             hover_text(context, "close");
         }},
        {button_width("refresh"),
         [&] {
             if (ui::button(context, "refresh")) refresh_requested = true;
         }},
    }};
    ui::right_to_left_row(items);
}

void leaderboard_top(ui::UiContext& context, bool& shown, bool& refresh_requested) {
    ImGui::AlignTextToFramePadding();
    ui::label(context, "lg duel");
    ImGui::SameLine();
    leaderboard_buttons(context, shown, refresh_requested);
}

void leaderboard_rows(ui::UiContext& context, const LeaderboardRow& row) {
    ImGui::TableNextColumn();
    ui::label(context, fmt::format("{}", row.position));
    ImGui::TableNextColumn();
    // Listed ratings count as settled, so provisional is passed as false.
    const Rating rating = rating_of(RatingReply{row.rating, false, row.peak, {}});
    ui::label(context, format_rating(rating), rating_colour(rating));
    ImGui::TableNextColumn();
    ui::label(context, shown_name(row.name));
}

void leaderboard_grid(ui::UiContext& context, const Leaderboard& last) {
    if (!ImGui::BeginTable("leaderboard grid", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) return;
    // The clipper derives the visible range from a single row height, so every row must stay
    // equally tall; a cell that wrapped would shift the rows after it.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(last.players.size()));
    while (clipper.Step()) {
        for (int index = clipper.DisplayStart; index < clipper.DisplayEnd; ++index) {
            ImGui::PushID(index);
            ImGui::TableNextRow();
            leaderboard_rows(context, last.players[static_cast<std::size_t>(index)]);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

void leaderboard_window(ui::UiContext& context, const LeaderboardPanel& panel) {
    leaderboard_top(context, panel.shown, panel.refresh_requested);
    ImGui::Separator();
    // The two long texts wrap at the panel's edge.
    ImGui::PushTextWrapPos(0.0f);
    // This path leaves early and so has to pop the wrap position itself; the push and pop must
    // balance on both paths.
    if (!panel.last) {
        ui::label(context, leaderboard_absent_text);
        ImGui::PopTextWrapPos();
        return;
    }
    if (panel.last->players.empty()) ui::label(context, nobody_yet_text);
    ImGui::PopTextWrapPos();
    // With 300 pixels left the child gets 276. The floor of 1 matters in a tiny window, since
    // ImGui reads a height of zero or less as "fill what remains", which would take the reserved
    // space too.
    const float height = std::max(ImGui::GetContentRegionAvail().y - leaderboard_grid_reserve, 1.0f);
    ImGui::BeginChild("leaderboard rows", ImVec2(0.0f, height), false);
    leaderboard_grid(context, *panel.last);
    ImGui::EndChild();
    ui::record_item(context, "leaderboard rows", ui::WidgetKind::other);
    ImGui::Separator();
    ui::label(context, own_place_text(panel.last->me));
}

}  // namespace varlo
