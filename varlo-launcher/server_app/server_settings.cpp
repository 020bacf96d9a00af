/*
 * Works out what a setting's value is and keeps the user's changes small. A lookup takes the
 * stored change first, then the current mode's preset, then the listed default. Storing goes the
 * same way round: the value is cleaned, compared with that default and kept only when it differs.
 */
#include "varlo-launcher/server_app/server_settings.hpp"

#include "common/text.hpp"

namespace varlo {

std::string mode_default(const ServerInfo& info, std::string_view mode, std::string_view name) {
    for (const ModeInfo& listed : info.modes) {
        if (listed.name != mode) continue;
        for (const auto& [setting, value] : listed.presets)
            if (setting == name) return value;
        // The first mode of that name decides alone: if its preset lacks the setting, a later
        // duplicate is not searched and the listed default is used.
        break;
    }
    if (const CvarInfo* cvar = find_listed_cvar(info, name)) return cvar->default_value;
    return {};
}

std::string current_mode(const ServerSettings& settings, const ServerInfo& info) {
    if (auto stored = settings.changed.find(std::string(mode_setting)); stored != settings.changed.end())
        return stored->second;
    // No listed mode has the empty name, so this is g_mode's listed default.
    return mode_default(info, "", mode_setting);
}

std::string server_setting_value(const ServerSettings& settings, const ServerInfo& info, std::string_view name) {
    if (auto stored = settings.changed.find(std::string(name)); stored != settings.changed.end()) return stored->second;
    return mode_default(info, current_mode(settings, info), name);
}

std::string clean_setting_value(std::string_view value) {
    std::string cleaned;
    cleaned.reserve(value.size());
    for (std::size_t at = 0; at < value.size();) {
        const DecodedChar decoded = decode_utf8_at(value, at);
        const char32_t c = decoded.code_point;
        // A double quote or a line feed would break the `name "value"` line of serverapp.cfg. For
        // example, `my "best" server` becomes `my best server`.
        const bool dropped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"';
        if (!dropped) cleaned.append(value.substr(at, decoded.length));
        at += decoded.length;
    }
    return cleaned;
}

void set_server_setting(ServerSettings& settings, const ServerInfo& info, std::string_view name,
                        std::string_view value) {
    std::string cleaned = clean_setting_value(value);
    // Taken before the store, because storing g_mode changes what current_mode answers.
    const std::string default_value = mode_default(info, current_mode(settings, info), name);
    if (cleaned == default_value) {
        settings.changed.erase(std::string(name));
        return;
    }
    settings.changed.insert_or_assign(std::string(name), std::move(cleaned));
}

std::string_view setting_category(std::string_view name) {
    for (const SettingCategory& category : setting_categories)
        for (std::string_view prefix : category.prefixes)
            if (!prefix.empty() && name.starts_with(prefix)) return category.name;
    return other_category;
}

}  // namespace varlo
