#pragma once

// An overlay view with every item present, as a busy online duel server
// shows it: 8 score rows with spectators, chat with its input line, the kill
// feed, the fight banner, a broadcast, a vote, the strafe ring, the input
// keys, damage numbers and a head label. For the overlay benchmark and the
// overlay pictures.
// Entry point: full_overlay_view.

#include <cstdint>
#include <string>

#include "varlo/menu/overlay_view.hpp"

namespace varlo::testing {

inline OverlayView full_overlay_view() {
    OverlayView view;
    view.fight_result = OverlayFightResult{FightResultKind::win, "vs bob  ·  acc 41%", 0.8f, 12.4};
    view.corner_text = "240 fps  4.1 ms\ntick 250 hz\npos 12 -40 24";
    view.floating_texts = {{"-24", {700.0f, 300.0f}, std::nullopt, 1.0f}, {"-8", {720.0f, 320.0f}, std::nullopt, 0.5f}};
    view.marker_labels = {{"bob\n48 hp", {600.0f, 280.0f}, std::array{0.3f, 0.6f, 1.0f}, 1.0f}};
    view.lower_right_text = "240 fps  12 ms";
    view.kill_feed = {{"ann", "bob", "lg", 1.0f}, {"bob", "ann", "knife", 1.0f}, {"cy", "dee", "telefrag", 0.5f}};
    for (int i = 0; i < 6; ++i) view.chat_lines.push_back({i == 0 ? "" : "ann", "good game, one more?", 1.0f});
    view.voice_list = {"ann", "bob"};
    view.strafe_ring = OverlayRing{{{-80, -60, false}, {-60, -45, true}, {45, 60, false}, {60, 80, true}}, -60, 60, 10, 5};
    view.speed_note = "0:41.250   2x speed";
    view.lower_left_line = "acc 41%   dmg 1240";
    view.top_line = "bob  ·  acc 38%";
    view.lower_centre_line = "demo 1:02 / 4:10  ·  1x";
    view.upper_centre_line = "spectating ann (first person)   mouse1 next · mouse2 previous · space view";
    OverlayScoreboard board;
    board.header = "pul1duel-oa";
    for (std::uint8_t i = 0; i < 8; ++i) {
        ScoreRow row;
        row.slot = i;
        row.name = "player " + std::to_string(i);
        row.frags = 10u + i;
        row.lg_shots = 300;
        row.lg_hits = 120;
        row.seconds = 400;
        row.ping = 30;
        if (i % 2 == 0) row.rating = Rating{static_cast<std::uint16_t>(2100 + i * 50), static_cast<std::uint8_t>(i / 2), false};
        board.rows.push_back(row);
        board.muted.push_back(0);
    }
    board.spectators = {"eve", "fay"};
    board.mouse_free = true;
    view.scoreboard = board;
    view.notice = "vote kick bob: 1 of 2 yes · 1 no · 20 s";
    view.broadcast = OverlayBroadcast{"the server restarts in five minutes for an update", 1.0f};
    view.chat_input = "gl hf";
    view.speed = 640.0f;
    view.microphone_level = 0.4f;
    view.weapon_text = "lg ∞";
    view.weapon_ready = true;
    view.input_keys = OverlayKeys{true, false, true, false, true, false, true, false};
    view.health = 87;
    view.health_bar = true;
    view.denied_mark = 0.5f;
    view.ranked_state = std::uint8_t{1};
    return view;
}

}  // namespace varlo::testing
