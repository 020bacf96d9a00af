#pragma once

// The six console commands that edit the key binds: bind, unbind, unbindall,
// bindreset, bindlist and bindmode. Each handler takes the command's
// argument words, changes the Binds as the command says and returns the
// console lines to print, in order (often none). The main loop registers
// them with register_bind_commands and hands each game command to
// run_bind_command, which answers for these six names only.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "varlo/binds/binds.hpp"

namespace varlo {

struct BindCommandHelp {
    std::string_view name;
    std::string_view help;
};

inline constexpr std::array<BindCommandHelp, 6> bind_command_help{{
    {"bind", "bind a key: bind <key> <command> (bind <key> shows it; +commands are held)"},
    {"unbind", "remove a key's bind: unbind <key>"},
    {"unbindall", "remove every bind (bindreset brings the defaults back)"},
    {"bindreset", "back to the default binds"},
    {"bindlist", "list every bind"},
    {"bindmode",
     "hold or toggle an action: bindmode <action> hold|toggle (crouch as a toggle: bindmode movedown toggle)"},
}};

// No argument: the usage line. One: the key's bind as `{key} = "{text}"`
// with the key as typed, or why there is none. More: binds the key to the
// remaining words joined with single blanks.
std::vector<std::string> bind_command(Binds& binds, std::span<const std::string> args);

// Removes the first argument's bind; further arguments are ignored.
std::vector<std::string> unbind_command(Binds& binds, std::span<const std::string> args);

std::vector<std::string> unbindall_command(Binds& binds);
std::vector<std::string> bindreset_command(Binds& binds);

// One `{key} = "{text}"` line per bind, in key order.
std::vector<std::string> bindlist_command(const Binds& binds);

// One argument: the action's mode. Two, the second exactly hold, toggle or
// press: sets it for an action written with "+", for an action the console
// knows as a "+" command written without it (bindmode movedown toggle, as
// the help text shows), or for one of the plain commands that can be held
// (noclip, god, strafehelper). Anything else: the usage line with the stored
// modes.
std::vector<std::string> bindmode_command(Binds& binds, const Console& console, std::span<const std::string> args);

// Enters the six commands with their help texts.
void register_bind_commands(Console& console);

// The lines of one of the six commands, or none when the command is another.
std::optional<std::vector<std::string>> run_bind_command(Binds& binds, const Console& console,
                                                         const GameCommand& command);

}  // namespace varlo
