/*
 * Formats cvars, mode presets and maps into lines, sending the names, values and help texts it
 * looks up through one quoting helper, so that blanks inside them do not split a field.
 */
#include "varlo-ds/info_listing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/map_list.hpp"
#include "game/game_texts.hpp"

namespace varlo {

std::string quote_for_print(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    // Starts after the opening quote, and the closing one is added later, so both survive: say
    // "hi" becomes "say 'hi'".
    std::replace(quoted.begin() + 1, quoted.end(), '"', '\'');
    quoted.push_back('"');
    return quoted;
}

namespace {

std::string mode_line(const ModePreset& mode) {
    std::string line = fmt::format("mode {}", quote_for_print(mode.name));
    for (const auto& [name, value] : mode.cvars) {
        line += fmt::format(" {} {}", quote_for_print(name), quote_for_print(value));
    }
    return line;
}

}  // namespace

std::vector<std::string> info_listing(const Console& console, const GameFiles& files) {
    std::vector<std::string> lines;
    for (const Cvar* cvar : sorted_cvars(console)) {
        if (!cvar->registered) continue;
        // The middle field is the default, not the value now in force.
        lines.push_back(fmt::format("cvar {} {} {}", quote_for_print(cvar->name),
                                    quote_for_print(shown_text(*cvar, cvar->default_value)),
                                    quote_for_print(cvar->help)));
    }
    for (const ModePreset* mode : mode_presets()) lines.push_back(mode_line(*mode));
    // A fixed single word, so it needs no quoting.
    lines.emplace_back("map square");
    for (const std::string& map : list_maps(files)) lines.push_back(fmt::format("map {}", quote_for_print(map)));
    return lines;
}

}  // namespace varlo
