#pragma once

// Running console text: run_commands drains the command buffer, carrying out
// built-ins, cvars and aliases itself and handing registered commands back to
// their program; submit_console_line and execute_text feed it. Time comes in
// as `now`; nothing here reads the clock.

#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"

namespace varlo {

// A registered command met in a run, handed back for its owner to carry out.
struct GameCommand {
    std::string name;               // lower-cased
    std::vector<std::string> args;  // the words after the name, as written

    bool operator==(const GameCommand&) const = default;
};

// Enters a program's own command; the console only hands it back, never runs it.
void register_command(Console& console, std::string_view name, std::string_view help);

// Runs the buffer until it is empty or paused; `now` decides whether a
// `waitms` pause is over. Returns the registered commands met, in order.
std::vector<GameCommand> run_commands(Console& console, Instant now);

// A typed line: echoed, kept in the history, queued at the back and run.
std::vector<GameCommand> submit_console_line(Console& console, std::string_view line, Instant now);

// A text the program builds itself: queued at the back and run.
std::vector<GameCommand> execute_text(Console& console, std::string_view text, Instant now);

// Puts the commands at the front of the buffer in their order, so that they
// run next (config files, alias texts).
void queue_commands_front(Console& console, std::vector<CommandWords> commands);

// "  name  help" for every built-in and registered command, in line order;
// without `all`, registered commands beginning with '-' are left out.
void list_commands(Console& console, bool all);

// `name = "text"` for every alias, by name, with secrets hidden.
void list_aliases(Console& console);

// Console text as the console may show it: every secret cvar value set in
// its commands, also inside an alias definition, replaced by hidden_text.
// The text itself when it sets no secret.
std::string shown_console_text(const Console& console, std::string_view text);

}  // namespace varlo
