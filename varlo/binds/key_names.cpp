/*
 * Converts both ways between an input's code and its name. key_name turns the ranges of letter,
 * digit and function keys into text by arithmetic and looks the other keyboard keys up in
 * key_names; parse_key_name lower-cases the text and tries the same groups in reverse. Both use
 * mouse_button_names and the range constants, so a change there moves both directions together. An
 * input or text that fits no group gives none.
 */
#include "varlo/binds/key_names.hpp"

#include <charconv>

#include "common/text.hpp"

namespace varlo {

namespace {

// The position in this array is KeyCode's button number, so reordering the names would attach them
// to other buttons.
constexpr std::array<std::string_view, 5> mouse_button_names{"mouse1", "mouse2", "mouse3", "mouse4", "mouse5"};

constexpr std::uint16_t first_letter = 0x41;    // A
constexpr std::uint16_t last_letter = 0x5A;     // Z
constexpr std::uint16_t first_digit = 0x30;     // 0
constexpr std::uint16_t last_digit = 0x39;      // 9
constexpr std::uint16_t first_function = 0x70;  // F1
constexpr std::uint16_t last_function = 0x7B;   // F12
constexpr std::uint16_t function_count = last_function - first_function + 1;

// Knows lower-case letters only, so the text has to go through ascii_lower first.
bool is_ascii_alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The number after "f" read the usual way for an unsigned 16-bit value: one
// optional '+', leading zeros, nothing else; none when that reading fails.
std::optional<std::uint16_t> function_number(std::string_view digits) {
    // from_chars accepts no '+' itself, so one is cut here: "+1" reads as 1, while "++1" and "-1"
    // give none.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint16_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> key_name(KeyCode code) {
    switch (code.kind) {
        case KeyKind::mouse_button:
            if (code.button < mouse_button_names.size()) return std::string(mouse_button_names[code.button]);
            return std::nullopt;
        case KeyKind::wheel_up:
            return "mwheelup";
        case KeyKind::wheel_down:
            return "mwheeldown";
        case KeyKind::keyboard:
            break;
    }
    if (code.kind != KeyKind::keyboard) return std::nullopt;  // a kind byte outside the four
    const std::uint16_t key = code.key;
    if (key >= first_letter && key <= last_letter) return std::string(1, static_cast<char>(key + 0x20));
    if (key >= first_digit && key <= last_digit) return std::string(1, static_cast<char>(key));
    // Counts from one below the first code, so 0x70 gives "f1" and 0x7B gives "f12".
    if (key >= first_function && key <= last_function) return "f" + std::to_string(key - (first_function - 1));
    for (const NamedKey& named : key_names) {
        if (named.virtual_key == key) return std::string(named.name);
    }
    return std::nullopt;
}

std::optional<KeyCode> parse_key_name(std::string_view text) {
    const std::string name = ascii_lower(text);
    if (name.size() == 1 && is_ascii_alphanumeric(name[0])) {
        const char c = name[0];
        // ASCII digits sort below 'a' and already equal their key codes; only letters move, 'a'
        // (0x61) to 0x41.
        const char upper = c >= 'a' ? static_cast<char>(c - 0x20) : c;
        return KeyCode::keyboard(static_cast<std::uint16_t>(upper));
    }
    // A lone "f" was taken as the letter above. "f0" and "f13" fail the range check, fall through
    // to the tables and end as none.
    if (name.size() > 1 && name.starts_with('f')) {
        const std::optional<std::uint16_t> number = function_number(std::string_view(name).substr(1));
        if (number && *number >= 1 && *number <= function_count) {
            return KeyCode::keyboard(static_cast<std::uint16_t>(first_function - 1 + *number));
        }
    }
    if (name == "mwheeldown") return KeyCode::wheel_down();
    if (name == "mwheelup") return KeyCode::wheel_up();
    for (std::size_t index = 0; index < mouse_button_names.size(); ++index) {
        if (name == mouse_button_names[index]) return KeyCode::mouse_button(static_cast<std::uint8_t>(index));
    }
    for (const NamedKey& named : key_names) {
        if (named.name == name) return KeyCode::keyboard(named.virtual_key);
    }
    return std::nullopt;
}

}  // namespace varlo
