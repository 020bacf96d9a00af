/*
 * Switches the game between mode presets by writing their cvars. The name is looked up before
 * anything is changed, so an unknown one leaves the preset's cvars alone.
 */
#include "server/sim/game_mode.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

std::string mode_names() {
    std::string names;
    for (const ModePreset* mode : mode_presets()) {
        if (!names.empty()) names += ", ";
        names += mode->name;
    }
    return names;
}

void reset_preset_cvars(Console& console, const ModePreset& preset) {
    for (const auto& [name, value] : preset.cvars) {
        // A preset may name a cvar that is not registered; there is nothing to reset then.
        if (std::optional<CvarHandle> handle = find_cvar(console, name)) {
            // Copied so that set_cvar is not handed a reference into the console it changes.
            const std::string default_value = console[*handle].default_value;
            set_cvar(console, *handle, default_value);
        }
    }
}

void set_preset_cvars(Console& console, const ModePreset& preset) {
    for (const auto& [name, value] : preset.cvars) set_or_create_cvar(console, name, value);
}

}  // namespace

Status apply_game_mode(GameState& state, Console& console) {
    const std::string name = ascii_lower(console[state.cvars.mode].value);
    const std::optional<ModePreset> wanted = mode_by_name(name);
    if (!wanted) {
        set_cvar(console, state.cvars.mode, state.preset.name);
        return failure(fmt::format("no mode called {} (modes: {}); staying in {}", name, mode_names(),
                                   state.preset.name));
    }
    // The name alone does not settle it: until a preset has been applied once, its cvars still
    // need setting.
    if (wanted->name == state.preset.name && state.preset_applied) return {};
    // The reset must come first: a cvar named by both presets would otherwise end at its default
    // instead of the new mode's value.
    reset_preset_cvars(console, state.preset);
    set_preset_cvars(console, *wanted);
    state.preset = *wanted;
    state.preset_applied = true;
    return {};
}

}  // namespace varlo
