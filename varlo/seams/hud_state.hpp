#pragma once

// The record the in-game overlays draw from, rebuilt every frame by the
// main loop and handed to the menu frame: the corner line, the input
// display, the hits-denied flash, the health bar switch, the chat feed, the
// players talking, the microphone, the open chat line and the demo line.
// Entry points: InputDisplay, ChatFeedEntry, HudState.

#include <optional>
#include <string>
#include <vector>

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

struct HudState {
    std::vector<std::string> stat_lines;  // the HUD's statistics, in order
    std::string corner_line;              // the stat lines joined by two spaces
    InputDisplay input_display;           // the last values recorded
    bool input_display_shown = false;     // false: cg_drawinput is 0 and the display is absent
    float hits_denied = 0.0f;             // the denied-hit flash, 1 fading to 0 over 0.3 s
    bool health_bar = false;
    std::vector<ChatFeedEntry> chat_feed;
    std::vector<std::string> talkers;  // names, by ascending client number
    bool microphone = false;           // the microphone runs and push-to-talk is held
    float microphone_level = 0.0f;
    std::optional<std::string> chat_line;
    std::optional<std::string> demo_line;
};

}  // namespace varlo
