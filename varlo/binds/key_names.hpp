#pragma once

// The names of the inputs a bind can sit on: every keyboard key, mouse button
// and wheel direction that can carry a bind has exactly one lower-case name,
// the one players type after `bind`, configs store and the binds page shows.
// Entry points: key_name (input to name) and parse_key_name (name to input).
// Pure functions over fixed tables.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varlo {

enum class KeyKind : std::uint8_t {
    keyboard = 0,
    mouse_button = 1,
    wheel_up = 2,    // one notch away from the player
    wheel_down = 3,  // one notch towards the player
};

// One bindable input. Fields that do not belong to the kind are zero, so two
// codes of the same input always compare equal.
struct KeyCode {
    KeyKind kind = KeyKind::keyboard;
    std::uint8_t button = 0;  // mouse buttons: 0 left, 1 right, 2 middle, 3 X1, 4 X2
    std::uint16_t key = 0;    // keyboard: the Windows virtual-key code

    static constexpr KeyCode keyboard(std::uint16_t virtual_key) { return {KeyKind::keyboard, 0, virtual_key}; }
    static constexpr KeyCode mouse_button(std::uint8_t index) { return {KeyKind::mouse_button, index, 0}; }
    static constexpr KeyCode wheel_up() { return {KeyKind::wheel_up, 0, 0}; }
    static constexpr KeyCode wheel_down() { return {KeyKind::wheel_down, 0, 0}; }

    bool operator==(const KeyCode&) const = default;
};

struct NamedKey {
    std::string_view name;
    std::uint16_t virtual_key;
};

// The keyboard keys named by a word or a sign rather than by their letter,
// digit or function number, in ascending order of virtual-key code. The
// keypad separator (0x6C), Escape, the console key, the Windows keys, the
// locks other than Caps Lock, F13 to F24 and the remaining OEM keys have no
// name and so can never be bound.
inline constexpr std::array<NamedKey, 44> key_names{{
    {"backspace", 0x08},  {"tab", 0x09},       {"enter", 0x0D},    {"shift", 0x10},     {"ctrl", 0x11},
    {"alt", 0x12},        {"pause", 0x13},     {"capslock", 0x14}, {"space", 0x20},     {"pgup", 0x21},
    {"pgdn", 0x22},       {"end", 0x23},       {"home", 0x24},     {"leftarrow", 0x25}, {"uparrow", 0x26},
    {"rightarrow", 0x27}, {"downarrow", 0x28}, {"ins", 0x2D},      {"del", 0x2E},       {"kp_0", 0x60},
    {"kp_1", 0x61},       {"kp_2", 0x62},      {"kp_3", 0x63},     {"kp_4", 0x64},      {"kp_5", 0x65},
    {"kp_6", 0x66},       {"kp_7", 0x67},      {"kp_8", 0x68},     {"kp_9", 0x69},      {"kp_star", 0x6A},
    {"kp_plus", 0x6B},    {"kp_minus", 0x6D},  {"kp_del", 0x6E},   {"kp_slash", 0x6F},  {";", 0xBA},
    {"=", 0xBB},          {",", 0xBC},         {"-", 0xBD},        {".", 0xBE},         {"/", 0xBF},
    {"[", 0xDB},          {"\\", 0xDC},        {"]", 0xDD},        {"'", 0xDE},
}};

// The name of the input, or none when it has no name (and cannot be bound).
std::optional<std::string> key_name(KeyCode code);

// The input a name designates, or none. ASCII capitals read as lower case;
// nothing else is normalised, so a blank around the name makes it no name.
// Parsing an accepted name and naming the result gives its canonical form
// ("F01" and "f+1" give "f1").
std::optional<KeyCode> parse_key_name(std::string_view text);

}  // namespace varlo
