#include "varlo/main/config_text.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace varlo {

namespace {

// A quote inside the quoted value would end it early when the line is run.
std::string without_double_quotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '"') out.push_back(c);
    }
    return out;
}

}  // namespace

std::string write_config_text(const Console& console, std::span<const CvarHandle> saved_cvars) {
    std::vector<const Cvar*> changed;
    changed.reserve(saved_cvars.size());
    for (CvarHandle handle : saved_cvars) {
        const Cvar& cvar = console[handle];
        if (cvar.registered && cvar.value != cvar.default_value) changed.push_back(&cvar);
    }
    std::sort(changed.begin(), changed.end(), [](const Cvar* a, const Cvar* b) { return a->name < b->name; });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());

    std::string text(config_header_line);
    for (const Cvar* cvar : changed) {
        fmt::format_to(std::back_inserter(text), "set {} \"{}\"\n", cvar->name, without_double_quotes(cvar->value));
    }
    // The console keeps its aliases ordered by name, byte by byte.
    for (const auto& [name, command] : console.aliases) {
        fmt::format_to(std::back_inserter(text), "alias {} \"{}\"\n", name, without_double_quotes(command));
    }
    return text;
}

}  // namespace varlo
