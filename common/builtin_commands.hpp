#pragma once

#include <span>
#include <string_view>

#include "common/console.hpp"

namespace varlo {

// The commands the console carries out itself. `words` holds the name first.
struct BuiltinCommand {
    std::string_view name;
    std::string_view help;
    void (*run)(Console& console, const CommandWords& words, Instant now);
};

std::span<const BuiltinCommand> builtin_commands();

// The built-in of exactly that (lower-case) name, or null.
const BuiltinCommand* find_builtin(std::string_view name);

}  // namespace varlo
