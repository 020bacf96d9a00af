#pragma once

// What the in-game overlays draw in one frame, filled by the main loop from
// its HUD record and handed to the menu frame; only content, the overlays
// place and colour it. Colours are straight RGB, 0 to 1.
// Entry points: OverlayView and its parts (OverlayLabel, OverlayFeedLine,
// OverlayChatLine, OverlayRing, OverlayFightResult, OverlayScoreboard,
// OverlayBroadcast).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/game_texts.hpp"
#include "platform/instant.hpp"
#include "render/ui_pass.hpp"

namespace varlo {

struct OverlayLabel {
    std::string text;
    std::array<float, 2> position{};
    std::optional<std::array<float, 3>> first_line_colour;
    float opacity = 1.0f;
};

struct OverlayFeedLine {
    std::string first;
    std::string second;
    std::string word;
    float opacity = 1.0f;
};

struct OverlayChatLine {
    std::string name;  // empty: the server
    std::string message;
    float opacity = 1.0f;
};

struct OverlayArc {
    float start = 0;
    float end = 0;
    bool flag = false;
};

// Angles in degrees clockwise from straight up.
struct OverlayRing {
    std::vector<OverlayArc> arcs;
    float first_tick = 0;
    float second_tick = 0;
    float dot = 0;
    float inner_tick = 0;
};

enum class FightResultKind : std::uint8_t { win = 0, loss = 1, null = 2, draw = 3 };

struct OverlayFightResult {
    FightResultKind kind = FightResultKind::win;
    std::string subtitle;
    float opacity = 1.0f;
    std::optional<double> rating_change;
};

struct OverlayScoreboard {
    std::string header;
    std::vector<ScoreRow> rows;
    std::vector<std::string> spectators;
    std::vector<std::uint8_t> muted;  // one per row
    bool own_row_highlight = false;
    std::uint8_t own_client = 0;
    bool mouse_free = false;
};

struct OverlayBroadcast {
    std::string text;
    float opacity = 1.0f;
};

// Held flags in this order: forward, back, left, right, jump, crouch,
// attack, attack 2.
using OverlayKeys = std::array<bool, 8>;

struct OverlayView {
    std::optional<UiTextureKey> crosshair_image;
    float image_size = 32.0f;
    float image_aspect = 1.0f;
    std::array<float, 4> image_tint{1.0f, 1.0f, 1.0f, 1.0f};
    std::optional<OverlayFightResult> fight_result;
    std::string corner_text;
    std::vector<OverlayLabel> floating_texts;
    std::vector<OverlayLabel> marker_labels;
    std::string lower_right_text;
    std::vector<OverlayFeedLine> kill_feed;
    std::vector<OverlayChatLine> chat_lines;  // oldest first
    std::vector<std::string> voice_list;
    std::optional<OverlayRing> strafe_ring;
    std::optional<std::string> speed_note;
    std::optional<OverlayLabel> marker_label;
    std::optional<std::string> lower_left_line;
    std::optional<std::string> top_line;
    std::optional<std::string> lower_centre_line;
    std::optional<std::string> upper_centre_line;
    std::optional<OverlayScoreboard> scoreboard;
    std::optional<std::string> notice;
    std::optional<OverlayBroadcast> broadcast;
    std::optional<std::string> chat_input;
    std::optional<float> speed;
    std::optional<float> microphone_level;
    std::string weapon_text;
    bool weapon_ready = false;
    std::optional<OverlayKeys> input_keys;
    std::array<float, 3> crosshair_colour{1.0f, 1.0f, 1.0f};
    float crosshair_scale = 1.0f;
    std::int32_t health = 0;
    float denied_mark = 0.0f;
    bool hide_health = false;
    bool health_bar = false;
    std::optional<std::uint8_t> ranked_state;
};

}  // namespace varlo

namespace varlo {

// What the player menu copied last to the clipboard ("sens" or "steam")
// and when; kept by the client for the run.
struct PlayerMenuState {
    struct Copy {
        std::string what;
        Instant at;
    };
    std::optional<Copy> copied;
};

}  // namespace varlo
