/*
 * Fills in the HUD record's remaining fields from the app's state, cvars and frame time. The three
 * functions before complete_hud_record take the time as an argument and touch no app state; it
 * calls them with this frame's start, so fades and time windows agree within a frame.
 */
#include "varlo/hud/hud_record.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {


constexpr std::chrono::milliseconds talker_window{250};

}  // namespace

std::vector<ChatFeedEntry> chat_feed(const std::deque<ChatEntry>& messages, Instant now, float chat_seconds,
                                     bool chat_line_open) {
    std::vector<ChatFeedEntry> feed;
    // NaN and negative times count as 0 seconds.
    const double lasting = std::isnan(chat_seconds) ? 0.0 : std::max(0.0, static_cast<double>(chat_seconds));
    for (const ChatEntry& message : messages) {
        // While the player is typing, old messages come back too, at full opacity.
        if (chat_line_open) {
            feed.push_back({message.name, message.message, 1.0f});
            continue;
        }
        const double left = lasting - seconds_between(message.arrived, now);
        if (left <= 0) continue;
        // Full opacity until the last half second, then a linear fade: 0.25 seconds left give 0.5.
        feed.push_back({message.name, message.message, static_cast<float>(std::min(1.0, 2.0 * left))});
    }
    return feed;
}

std::vector<std::string> talkers(const std::map<std::uint8_t, std::optional<Instant>>& voice_arrivals,
                                 std::span<const ScoreRow> rows, Instant now) {
    std::vector<std::string> names;
    for (const auto& [client, arrived] : voice_arrivals) {
        // A client without an arrival time counts as talking, and so does one whose time lies
        // after now.
        const bool recent = !arrived || *arrived > now || now - *arrived <= talker_window;
        if (!recent) continue;
        const auto row = std::ranges::find(rows, client, &ScoreRow::slot);
        // A client without a score row has no name to show and is left out.
        if (row != rows.end()) names.push_back(row->name);
    }
    return names;
}

float hits_denied_strength(std::optional<Instant> last_denied_hit, Instant now, float cg_hitdenied) {
    if (!last_denied_hit || cg_hitdenied == 0.0f) return 0.0f;
    const double t = seconds_between(*last_denied_hit, now);
    // Falls evenly from 1 to 0 over 0.3 seconds, so 0.15 seconds after the hit it is 0.5.
    return static_cast<float>(std::max(0.0, 1.0 - t / 0.3));
}

void complete_hud_record(ClientApp& app) {
    HudState& hud = app.hud;
    const Instant now = app.frame_start;
    hud.corner_line = fmt::format("{}", fmt::join(hud.stat_lines, "  "));
    hud.input_display_shown = app.console[app.cvars.cg_drawinput].number != 0.0f;
    if (hud.input_display_shown) {
        const HeldActions& held = app.held;
        hud.input_display = InputDisplay{held.forward,   held.back,     held.moveleft,
                                         held.moveright, held.movedown, held.moveup || app.wheel_jump,
                                         held.attack,    held.attack2};
    }
    hud.hits_denied = hits_denied_strength(app.last_denied_hit, now, app.console[app.cvars.cg_hitdenied].number);
    hud.health_bar = app.console[app.cvars.cg_healthbar].number != 0.0f;
    hud.chat_feed =
        chat_feed(app.chat_log, now, app.console[app.cvars.cg_chattime].number, app.chat_line.has_value());
    // Cleared first, so names from an earlier frame don't stay once there is no server source.
    hud.talkers.clear();
    if (has_source(app.server_view)) hud.talkers = talkers(app.voice_arrivals, app.server_view.score_rows, now);
    hud.microphone = app.microphone_running && app.push_to_talk;
    hud.microphone_level = app.microphone_level;
    hud.chat_line = app.chat_line;
}

}  // namespace varlo
