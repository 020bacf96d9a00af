/*
 * Finds records by walking the static table and then the sound slots, so a name present in both
 * gets the table's record. The config questions build on that lookup and on the part titles.
 */
#include "varlo/settings/setting_lookup.hpp"

#include <algorithm>

#include "audio/sound_slots.hpp"
#include "common/text.hpp"

namespace varlo {

std::optional<SettingInfo> setting_of_cvar(std::string_view name) {
    for (const SettingInfo& info : settings_table()) {
        if (info.name == name) return info;
    }
    // Taken by position, so reordering setting_parts would move the slots' cvars under another
    // heading.
    constexpr std::string_view sounds = setting_parts[3];
    for (const audio::SoundSlot& slot : audio::sound_slots()) {
        if (name == slot.file_cvar) return SettingInfo{slot.file_cvar, sounds, setting_kind::Text{}};
        if (name == slot.volume_cvar)
            return SettingInfo{slot.volume_cvar, sounds, setting_kind::FloatRange{0.0f, 1.0f}};
        if (name == slot.mute_cvar) return SettingInfo{slot.mute_cvar, sounds, setting_kind::Toggle{}};
    }
    return std::nullopt;
}

bool is_config_part(std::string_view title) {
    return std::ranges::any_of(config_parts, [&](const ConfigPart& part) { return part.title == title; });
}

std::optional<std::string_view> config_part_of_cvar(std::string_view name) {
    // The lookup compares exactly, so "R_Sky" has to become "r_sky" first.
    const std::optional<SettingInfo> info = setting_of_cvar(ascii_lower(name));
    if (!info || !is_config_part(info->part)) return std::nullopt;
    return info->part;
}

}  // namespace varlo
