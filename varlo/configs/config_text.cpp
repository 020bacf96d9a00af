/*
 * Writes the player's setup as console commands in a fixed order: header, changed settings, binds,
 * aliases. It only reads the console and the binds, and returns the text without storing it.
 */
#include "varlo/configs/config_text.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/tokenizer.hpp"
#include "varlo/binds/bind_config.hpp"
#include "varlo/settings/setting_lookup.hpp"

namespace varlo {

namespace {

// Values are compared as text, so "1.0" counts as changed from a default of "1" and gets a line.
bool is_saved(const Cvar& cvar) {
    if (!cvar.registered || cvar.value == cvar.default_value) return false;
    const std::optional<SettingInfo> info = setting_of_cvar(cvar.name);
    return info && is_config_part(info->part);
}

}  // namespace

std::string write_config_text(const Console& console, const Binds& binds) {
    std::string text(config_header_line);
    for (const Cvar* cvar : sorted_cvars(console)) {
        if (!is_saved(*cvar)) continue;
        // A double quote inside the value would end the quoted word early when the line is read
        // back, so it is removed.
        fmt::format_to(std::back_inserter(text), "set {} \"{}\"\n", cvar->name, without_double_quotes(cvar->value));
    }
    text += bind_config_text(binds);
    // The console keeps its aliases ordered by name, byte by byte.
    for (const auto& [name, command] : console.aliases) {
        fmt::format_to(std::back_inserter(text), "alias {} \"{}\"\n", name, without_double_quotes(command));
    }
    return text;
}

}  // namespace varlo
