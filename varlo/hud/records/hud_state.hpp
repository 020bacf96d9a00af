#pragma once

// The record the in-game overlays draw from, rebuilt every frame by the
// main loop and handed to the menu frame: the developer overlay, the corner
// statistics, the accuracy, fight and run-timer lines, speed, weapon and
// crosshair, broadcast, vote, frag feed, spectator and demo lines, the
// scoreboard rows, the strafe helper ring, and what the UI step adds (the
// corner line, the input display, the hits-denied flash, the health bar
// switch, the chat feed, the players talking, the microphone, the open chat
// line). Only content: the menu frame places, colours and paints it.
// Entry points: InputDisplay, ChatFeedEntry, CrosshairLook,
// ScoreboardRow, RingSegment, HudState.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/game_texts.hpp"
#include "render/ui_pass.hpp"
#include "varlo/feedback/frag_feed.hpp"

namespace varlo {

// Which movement and fire inputs are held now.
struct InputDisplay {
    bool forward = false;
    bool back = false;
    bool moveleft = false;
    bool moveright = false;
    bool crouch = false;
    bool jump = false;
    bool attack = false;
    bool attack2 = false;
    bool operator==(const InputDisplay&) const = default;
};

// One chat message as the feed shows it; strength 1 is fully drawn.
struct ChatFeedEntry {
    std::string first;
    std::string second;
    float strength = 1.0f;
    bool operator==(const ChatFeedEntry&) const = default;
};

// The crosshair to draw: the built-in one, or the program's texture
// registered as "crosshair".
struct CrosshairLook {
    std::optional<UiTextureKey> image;  // none: the built-in crosshair
    float size = 0;                     // pixels
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    bool operator==(const CrosshairLook&) const = default;
};


struct ScoreboardRow {
    ScoreRow row;
    bool muted = false;
    bool operator==(const ScoreboardRow&) const = default;
};

// A zone of the strafe helper ring, in degrees relative to the view
// (positive to the right); kind 0 from the minimum to the optimal angle,
// kind 1 from the optimal to the maximum.
struct RingSegment {
    float start = 0;
    float end = 0;  // never below start
    std::uint8_t kind = 0;
    bool operator==(const RingSegment&) const = default;
};

// A damage number where the HUD draws it this frame.
struct ShownDamageNumber {
    float x = 0, y = 0;  // pixels of the back buffer
    std::string text;
    float opacity = 1.0f;
    bool operator==(const ShownDamageNumber&) const = default;
};

// The crosshair's multipliers while a hit is fresh; (1, 1, 1) and 1 without.
struct CrosshairHit {
    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    float size = 1.0f;
    bool operator==(const CrosshairHit&) const = default;
};

// A label about a player: at the crosshair or above his head.
struct TargetLabel {
    std::string text;                  // lines separated by "\n"
    std::array<float, 2> position{};   // UI points
    std::optional<std::array<std::uint8_t, 3>> colour;  // the title's, when the name shows
    float alpha = 1.0f;
    bool operator==(const TargetLabel&) const = default;
};

struct HudState {
    std::string overlay_text;             // empty while the developer overlay is off
    std::vector<std::string> stat_lines;  // the HUD's statistics, in order
    std::optional<std::string> accuracy_text;
    std::optional<std::string> fight_text;
    float fight_alpha = 1.0f;
    std::optional<std::string> run_timer_text;
    std::optional<float> speed;  // horizontal units per second
    std::int32_t health = 0;
    std::string weapon_label;
    bool weapon_ready = false;
    CrosshairLook crosshair;
    std::optional<std::string> broadcast_text;
    float broadcast_alpha = 1.0f;
    std::optional<std::string> vote_text;
    std::vector<FragFeedLine> frag_feed;
    std::optional<std::string> spectate_text;
    bool ranked_marker = false;
    std::vector<ScoreboardRow> score_rows;  // in scoreboard order
    // The strafe helper: side +1 lower and upper zone, then side -1's.
    std::optional<std::array<RingSegment, 4>> strafe_segments;
    std::array<float, 2> strafe_optimal{};  // side +1, side -1; with the segments only
    float strafe_wish_offset = 0;
    float strafe_velocity_offset = 0;

    std::string corner_line;           // the stat lines joined by two spaces
    InputDisplay input_display;        // the last values recorded
    bool input_display_shown = false;  // false: cg_drawinput is 0 and the display is absent
    float hits_denied = 0.0f;          // the denied-hit flash, 1 fading to 0 over 0.3 s
    bool health_bar = false;
    std::vector<ChatFeedEntry> chat_feed;
    std::vector<std::string> talkers;  // names, by ascending client number
    bool microphone = false;           // the microphone runs and push-to-talk is held
    float microphone_level = 0.0f;
    std::optional<std::string> chat_line;
    std::optional<std::string> demo_line;
    std::vector<ShownDamageNumber> damage_numbers;
    CrosshairHit crosshair_hit;
    std::optional<TargetLabel> crosshair_label;
    std::vector<TargetLabel> head_labels;  // in drawn-player order
};

}  // namespace varlo
