// One line per overlay field from the HUD record; fields without a source
// in the record stay absent.

#include "varlo/hud/overlay_fill.hpp"

#include <variant>

#include "varlo/main/app/client_app.hpp"
#include "varlo/interpolation/other_players.hpp"

namespace varlo {

namespace {

// cg_crosshairsize's default: the built-in cross at scale 1.
constexpr float base_crosshair_size = 32.0f;

std::vector<OverlayFeedLine> kill_feed(const std::vector<FragFeedLine>& entries) {
    std::vector<OverlayFeedLine> lines;
    for (const FragFeedLine& entry : entries) lines.push_back({entry.first, entry.second, entry.word, entry.opacity});
    return lines;
}

std::vector<OverlayChatLine> chat_lines(const std::vector<ChatFeedEntry>& entries) {
    std::vector<OverlayChatLine> lines;
    for (const ChatFeedEntry& entry : entries) lines.push_back({entry.first, entry.second, entry.strength});
    return lines;
}

std::optional<OverlayRing> strafe_ring(const HudState& hud) {
    // No segments means no ring at all, whereas an empty list still gives a ring with its ticks
    // and dot but no arcs.
    if (!hud.strafe_segments) return std::nullopt;
    OverlayRing ring;
    for (const RingSegment& segment : *hud.strafe_segments) {
        ring.arcs.push_back({segment.start, segment.end, segment.kind == 1});
    }
    ring.first_tick = hud.strafe_optimal[0];
    ring.second_tick = hud.strafe_optimal[1];
    ring.dot = hud.strafe_velocity_offset;
    ring.inner_tick = hud.strafe_wish_offset;
    return ring;
}

std::string scoreboard_header(const ClientApp& app) {
    // The source is tested first, so a demo is labelled as one even if local_game_running is set.
    if (std::holds_alternative<Playback>(app.server_view.source)) return "demo";
    if (app.local_game_running) return "local game";
    return "online";
}

std::optional<OverlayScoreboard> scoreboard(const ClientApp& app) {
    // A free scoreboard pointer keeps the board up even when app.scoreboard is off.
    if (!app.scoreboard && !app.scoreboard_pointer.active) return std::nullopt;
    OverlayScoreboard board;
    board.header = scoreboard_header(app);
    for (const ScoreboardRow& row : app.hud.score_rows) {
        board.rows.push_back(row.row);
        // muted runs parallel to rows: entry i belongs to row i, so the two must grow together.
        board.muted.push_back(row.muted ? 1 : 0);
    }
    const std::optional<std::uint8_t> own = own_server_client(app.server_view);
    // Client number 0 is a real slot, so own_client means something only while this flag is set.
    board.own_row_highlight = own.has_value();
    board.own_client = own.value_or(0);
    board.mouse_free = app.scoreboard_pointer.active;
    return board;
}

OverlayKeys input_keys(const InputDisplay& keys) {
    // The values are matched by position, not by name, so their order must follow the fields of
    // OverlayKeys.
    return {keys.forward, keys.back, keys.moveleft, keys.moveright, keys.jump, keys.crouch, keys.attack, keys.attack2};
}

OverlayLabel overlay_label(const TargetLabel& label) {
    OverlayLabel out{label.text, label.position, std::nullopt, label.alpha};
    if (label.colour) {
        const auto& c = *label.colour;
        // Scales channels from 0–255 to 0–1, so 51 becomes 0.2. Without a colour the field stays
        // absent.
        out.first_line_colour = std::array{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
    }
    return out;
}

}  // namespace

// Copies what app.hud holds at the time of the call, so the steps that fill the record must have
// run for this frame first.
OverlayView overlay_view(const ClientApp& app) {
    const HudState& hud = app.hud;
    const CrosshairLook& look = hud.crosshair;
    OverlayView view;
    view.crosshair_image = look.image;
    view.image_size = look.size;
    view.image_aspect = 1.0f;
    // White leaves the image's own colours unchanged; only the alpha follows the crosshair
    // settings.
    view.image_tint = {1.0f, 1.0f, 1.0f, look.alpha};
    view.corner_text = hud.overlay_text;
    view.lower_right_text = hud.corner_line;
    view.kill_feed = kill_feed(hud.frag_feed);
    view.chat_lines = chat_lines(hud.chat_feed);
    view.voice_list = hud.talkers;
    view.strafe_ring = strafe_ring(hud);
    view.speed_note = hud.run_timer_text;
    view.lower_left_line = hud.accuracy_text;
    view.top_line = hud.fight_text;
    view.lower_centre_line = hud.demo_line;
    view.upper_centre_line = hud.spectate_text;
    view.scoreboard = scoreboard(app);
    view.notice = hud.vote_text;
    if (hud.broadcast_text) view.broadcast = OverlayBroadcast{*hud.broadcast_text, hud.broadcast_alpha};
    view.chat_input = hud.chat_line;
    view.speed = hud.speed;
    // The level is passed on only with the microphone on, so a silent microphone differs from
    // none.
    if (hud.microphone) view.microphone_level = hud.microphone_level;
    view.weapon_text = hud.weapon_label;
    view.weapon_ready = hud.weapon_ready;
    if (hud.input_display_shown) view.input_keys = input_keys(hud.input_display);
    // A fresh hit tints and grows the crosshair.
    const CrosshairHit& hit = hud.crosshair_hit;
    // The tints multiply per channel, so a hit tint of 1 changes nothing, and 0.5 on a channel of
    // 0.5 gives 0.25.
    view.crosshair_colour = {look.tint[0] * hit.tint[0], look.tint[1] * hit.tint[1], look.tint[2] * hit.tint[2]};
    // An image already carries its size in image_size, so only the hit scales it. The built-in
    // cross is scaled against 32: size 48 gives 1.5, and a hit size of 1.2 makes that 1.8.
    view.crosshair_scale = (look.image ? 1.0f : look.size / base_crosshair_size) * hit.size;
    // The numbers are placed in back-buffer pixels; the overlays paint in points.
    const float pixels_per_point = app.ui_paint.pixels_per_point > 0.0f ? app.ui_paint.pixels_per_point : 1.0f;
    for (const ShownDamageNumber& number : hud.damage_numbers) {
        view.floating_texts.push_back(
            {number.text, {number.x / pixels_per_point, number.y / pixels_per_point}, std::nullopt, number.opacity});
    }
    if (hud.crosshair_label) view.marker_label = overlay_label(*hud.crosshair_label);
    for (const TargetLabel& label : hud.head_labels) view.marker_labels.push_back(overlay_label(label));
    view.health = hud.health;
    view.denied_mark = hud.hits_denied;
    view.health_bar = hud.health_bar;
    // The state is either 1 or absent; an unset marker is not passed on as 0.
    if (hud.ranked_marker) view.ranked_state = std::uint8_t{1};
    return view;
}

}  // namespace varlo
