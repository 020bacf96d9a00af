#pragma once

// The settings screen's rules that need no drawing: the search query and
// which rows it matches, the number an editor starts from, the value text a
// changed editor queues, the set command made of it, and the grey hint of
// each kind. Pure functions.
// Entry points: settings_query, setting_matches, setting_number,
// integer_editor_value, float_drag_speed, set_command, setting_hint.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/console.hpp"
#include "varlo/settings/settings_table.hpp"

namespace varlo {

// The search text trimmed of white space at both ends, ASCII letters lowered.
std::string settings_query(std::string_view search);

// Whether a non-empty query is part of the cvar's name or of its help text
// with ASCII letters lowered; an empty query matches nothing.
bool setting_matches(const Cvar& cvar, std::string_view query);

// The value text trimmed and read as a 32-bit float; 0 when not a number.
float setting_number(std::string_view value);

// The number rounded to the nearest integer, halves away from zero, beyond
// the 32-bit range its nearest end, then limited to lo..hi.
std::int32_t integer_editor_value(std::string_view value, setting_kind::IntRange range);

// Per point dragged: a two-hundredth of the range, at least 0.001.
float float_drag_speed(setting_kind::FloatRange range);

// `set {name} "{value}"` with every double quote taken out of the value.
std::string set_command(std::string_view name, std::string_view value);

// "0 / 1", "{lo} – {hi}" (integers, or floats in their shortest text), the
// words joined with " / ", or "text" for free text and cvars without a record.
std::string setting_hint(const std::optional<SettingInfo>& info);

}  // namespace varlo
