#pragma once

// The client's fixed catalogue of the settings a player is meant to change:
// each record names a cvar, the settings part it is shown and saved under and
// the kind of value it takes. The settings screen picks its rows and
// controls from it, the config writer the cvars it saves, and a loaded
// config the part of each of its lines. The three cvars of every sound slot
// are settings of the part "sounds" too; they come from the audio sound-slot
// table and are made on the spot by setting_of_cvar (setting_lookup.hpp).
//
// Entry points: settings_table, setting_parts, config_parts.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace varlo {

// The five kinds of value, in the order their numbers are stored.
namespace setting_kind {
struct Toggle {
    friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct IntRange {
    std::int32_t lo;  // inclusive
    std::int32_t hi;  // inclusive
    friend bool operator==(const IntRange&, const IntRange&) = default;
};
struct FloatRange {
    float lo;  // inclusive
    float hi;  // inclusive
    friend bool operator==(const FloatRange&, const FloatRange&) = default;
};
struct Choice {
    std::span<const std::string_view> words;
    friend bool operator==(const Choice& a, const Choice& b) {
        return a.words.size() == b.words.size() && std::equal(a.words.begin(), a.words.end(), b.words.begin());
    }
};
struct Text {
    friend bool operator==(const Text&, const Text&) = default;
};
}  // namespace setting_kind

// The variant index is the kind's stored number: Toggle 0 ... Text 4.
using SettingKind = std::variant<setting_kind::Toggle, setting_kind::IntRange, setting_kind::FloatRange,
                                 setting_kind::Choice, setting_kind::Text>;

// One record; every text is static, nothing is owned.
struct SettingInfo {
    std::string_view name;  // the cvar's name, lower case
    std::string_view part;  // one of setting_parts
    SettingKind kind;
    friend bool operator==(const SettingInfo&, const SettingInfo&) = default;
};

inline constexpr std::size_t setting_count = 172;
inline constexpr std::size_t setting_part_count = 12;
inline constexpr std::size_t config_part_count = 9;

// The part titles in the order of the settings screen's headings; the first
// config_part_count are the parts a config is written in and sorted into.
inline constexpr std::array<std::string_view, setting_part_count> setting_parts{
    "visuals",
    "models",
    "hud & crosshair",
    "sounds",
    "graphics",
    "menu",
    "mouse & controls",
    "network",
    "misc",
    "game rules (offline only)",
    "movement (offline only)",
    "testing",
};

// A config part and the short word commands accept for it.
struct ConfigPart {
    std::string_view keyword;
    std::string_view title;
};

inline constexpr std::array<ConfigPart, config_part_count> config_parts{{
    {"visuals", "visuals"},
    {"models", "models"},
    {"hud", "hud & crosshair"},
    {"sounds", "sounds"},
    {"graphics", "graphics"},
    {"menu", "menu"},
    {"controls", "mouse & controls"},
    {"network", "network"},
    {"misc", "misc"},
}};

// Every record, grouped by part in part order.
const std::array<SettingInfo, setting_count>& settings_table();

}  // namespace varlo
