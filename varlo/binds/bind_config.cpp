#include "varlo/binds/bind_config.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// An action name as one console word that reads back as the same name.
// Names typed at the console are ordinary words, written as they are; one
// that holds ';' or "//" or a blank (possible inside quotes) is quoted so
// that loading the config cannot run the rest as a command of its own.
std::string action_word(std::string_view action) {
    const std::string name = without_double_quotes(action);
    if (name.empty()) return "\"\"";
    return quoted_word(name);
}

}  // namespace

std::string bind_config_text(const Binds& binds) {
    std::string text;
    Binds defaults;
    default_binds(defaults);
    if (binds.keys != defaults.keys) {
        text += "unbindall\n";
        for (const auto& [key, command] : binds.keys) {
            // The ';' key is the one name that must be quoted to stay one word.
            text += fmt::format("bind {} \"{}\"\n", quoted_word(key), without_double_quotes(command));
        }
    }
    for (const auto& [action, mode] : binds.modes) {
        text += fmt::format("bindmode {} {}\n", action_word(action), bind_mode_word(mode));
    }
    return text;
}

}  // namespace varlo
