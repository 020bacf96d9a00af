#pragma once

// The input a window collected since the program's loop last took it: raw
// mouse motion, keys with their modifiers, typed text, buttons, wheel, the
// cursor, size and focus reports and the request to quit. The loop takes the
// whole record once per frame (pump_window_messages) and a fresh one starts.
// Plain data, no system headers, so every layer above can read it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varlo {

// One relative motion report in device counts: x to the right, y towards
// the user. `device` tells mice apart; the view code carries it unused.
struct RawMouseDelta {
    std::uint64_t device = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool operator==(const RawMouseDelta&) const = default;
};

// One key press or release under its Windows virtual-key code (the key
// binds, configs and menus all name keys that way); the modifiers are the
// ones held when the event happened, so a Ctrl press already carries ctrl.
// `key` names the key's place on a US keyboard whatever the layout, so a
// bind stays where the player put it; `layout_key` is what the layout
// prints on it, for the UI's shortcuts (Ctrl+A on AZERTY is the key marked
// A): the letter's code 'A' to 'Z' when the key types a letter, 0 when it
// types none; absent when the source of the event does not know the layout.
struct KeyEvent {
    std::uint16_t key = 0;
    bool down = false;
    bool repeat = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    std::optional<std::uint16_t> layout_key = std::nullopt;
    bool operator==(const KeyEvent&) const = default;
};

// 0 left, 1 right, 2 middle, 3 first side button, 4 second side button.
struct MouseButtonEvent {
    std::uint8_t button = 0;
    bool down = false;
    bool operator==(const MouseButtonEvent&) const = default;
};

struct WindowState {
    std::vector<RawMouseDelta> raw_mouse;
    std::vector<KeyEvent> keys;
    std::string text;  // UTF-8, control characters removed
    std::vector<MouseButtonEvent> buttons;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resized;  // drawable size of the last report
    std::optional<std::pair<std::int32_t, std::int32_t>> cursor;     // client-area pixels
    float wheel = 0.0f;  // notches, summed; positive away from the user
    bool quit = false;
    std::optional<bool> focus;  // the last focus report: gained or lost
};

}  // namespace varlo
