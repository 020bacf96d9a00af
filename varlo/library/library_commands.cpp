/*
 * Builds console lines from names, values and switches; the two builders that take free text can
 * answer nullopt, so callers must check before queueing, while the mute and volume lines are made
 * for any input.
 */
#include "varlo/library/library_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

bool holds_control_char(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, at);
        if (is_control_char(decoded.code_point)) return true;
        at += decoded.length;
    }
    return false;
}

bool quotable_name(std::string_view name) {
    // Most names are printable ASCII: no decoding needed for them.
    if (std::ranges::all_of(name, [](char c) { return c >= 0x20 && c < 0x7f && c != '"'; })) return true;
    return is_valid_utf8(name) && name.find('"') == std::string_view::npos && !holds_control_char(name);
}

std::optional<std::string> play_line(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    // The empty test is needed here because quotable_name accepts an empty name.
    if (trimmed.empty() || !quotable_name(trimmed)) return std::nullopt;
    return fmt::format("play \"{}\"", trimmed);
}

std::optional<std::string> use_line(std::string_view cvar, std::string_view value) {
    if (holds_control_char(value)) return std::nullopt;
    // Quotes are dropped, not refused as in play_line: a"b is set as ab.
    return fmt::format("set {} \"{}\"", cvar, without_double_quotes(value));
}

std::string mute_line(std::string_view mute_cvar, bool muted) {
    return fmt::format("set {} {}", mute_cvar, muted ? 1 : 0);
}

std::string volume_line(std::string_view volume_cvar, float volume) {
    // Rounded to two decimals: 0.456 is written as 0.46.
    return fmt::format("set {} {:.2f}", volume_cvar, volume);
}

}  // namespace varlo
