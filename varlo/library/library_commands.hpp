#pragma once

// The console lines the library screen queues, made so that a file name
// never turns into a command: `play` gets its name in double quotes, and a
// name that could not be quoted whole (a control character, a '"') gives no
// line at all; the use line drops every '"' from its value and is not made
// for a value holding a control character, whose line feed would end the
// command. Entry points: holds_control_char, quotable_name, play_line,
// use_line, mute_line, volume_line.

#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// A C0 or C1 control character or DEL anywhere in the text.
bool holds_control_char(std::string_view text);

// Valid UTF-8 without a control character or a '"': a name that stays one
// word between double quotes.
bool quotable_name(std::string_view name);

// 'play "{}"' with the trimmed name; none when it is empty or unsafe.
std::optional<std::string> play_line(std::string_view name);

// 'set {} "{}"' with the value's '"' removed; none for a control character.
std::optional<std::string> use_line(std::string_view cvar, std::string_view value);

// "set {} 1" when muted, "set {} 0" when turned on.
std::string mute_line(std::string_view mute_cvar, bool muted);

// "set {} {}" with the volume at two decimals.
std::string volume_line(std::string_view volume_cvar, float volume);

}  // namespace varlo
