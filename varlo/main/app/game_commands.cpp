/*
 * Empties the client's command queue once per call and applies each command to the shared app
 * state. Words with a sign are tried as held actions first, then as settings a key can hold on.
 * What remains goes to the bind commands, then to the flags and requests handled here, and last to
 * the handler table. The first step that recognises a word ends the search, so a handler can't
 * replace a word handled earlier.
 */
#include "varlo/main/app/game_commands.hpp"

#include <array>
#include <utility>

#include "common/output.hpp"
#include "varlo/binds/bind_commands.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

// Returns a pointer into the caller's held, or null for an unknown word. The match is exact and
// the sign must already be removed.
bool* held_action(HeldActions& held, std::string_view action) {
    const std::array<std::pair<std::string_view, bool*>, 8> actions{{{"forward", &held.forward},
                                                                     {"back", &held.back},
                                                                     {"moveleft", &held.moveleft},
                                                                     {"moveright", &held.moveright},
                                                                     {"moveup", &held.moveup},
                                                                     {"movedown", &held.movedown},
                                                                     {"attack", &held.attack},
                                                                     {"attack2", &held.attack2}}};
    for (const auto& [name, flag] : actions) {
        if (name == action) return flag;
    }
    return nullptr;
}

// Sets or clears a flag of a signed word ("+scores"); false when the word is
// not that flag's.
bool signed_flag(std::string_view word, std::string_view name, bool& flag) {
    // The length test also rules out an empty word, so front() below has a character to read.
    if (word.size() != name.size() + 1 || word.substr(1) != name) return false;
    if (word.front() == '+') {
        flag = true;
    } else if (word.front() == '-') {
        flag = false;
    } else {
        return false;
    }
    return true;
}

// Separates "not mine", which passes the command on to the handler table, from "quit", which ends
// the whole step.
enum class Handled { yes, no, quit };

Handled run_own_command(ClientApp& app, const GameCommand& command) {
    if (std::optional<std::vector<std::string>> lines = run_bind_command(app.binds, app.console, command)) {
        for (std::string& line : *lines) console_print(app.console, std::move(line));
        return Handled::yes;
    }
    const std::string& word = command.name;
    if (signed_flag(word, "scores", app.scoreboard) || signed_flag(word, "voicerecord", app.push_to_talk)) {
        return Handled::yes;
    }
    if (word == "lookat") {
        app.lookat_request = true;
    } else if (word == "toggleconsole") {
        app.console_keys.open = !app.console_keys.open;
    } else if (word == "messagemode") {
        // A chat line that is already open keeps its typed text.
        if (!app.chat_line) app.chat_line = std::string();
    } else if (word == "capture") {
        app.capture_request = command.args.empty() ? std::string("capture") : command.args.front();
    } else if (word == "quit") {
        return Handled::quit;
    } else {
        return Handled::no;
    }
    return Handled::yes;
}

void run_by_name(ClientApp& app, const GameCommand& command, const GameCommandHandlers& handlers) {
    if (auto handler = handlers.find(command.name); handler != handlers.end()) handler->second(app, command);
}

}  // namespace

CommandStepEnd run_game_commands(ClientApp& app, const GameCommandHandlers& handlers) {
    app.lookat_request = false;
    app.capture_request.reset();
    // The queue is moved out before the loop, so a command that a handler adds to app.commands
    // waits for the next call and can't disturb the iteration.
    GameCommandQueue commands = std::exchange(app.commands, {});
    for (const GameCommand& command : commands) {
        const std::string& word = command.name;
        const bool is_signed = word.starts_with('+') || word.starts_with('-');
        if (is_signed) {
            // "+forward" sets the flag and "-forward" clears it. Other signed words, such as
            // "+scores", fall through with their sign still on.
            if (bool* flag = held_action(app.held, std::string_view(word).substr(1))) {
                *flag = word.front() == '+';
                continue;
            }
            const std::string_view plain = std::string_view(word).substr(1);
            if (plain == "god" || plain == "noclip" || plain == "strafehelper") {
                // A held key turns the setting on while it is down, whatever
                // words came with it.
                run_by_name(app, GameCommand{std::string(plain), {word.front() == '+' ? "1" : "0"}}, handlers);
                continue;
            }
        }
        const Handled own = run_own_command(app, command);
        // Commands queued behind quit are dropped with the local queue.
        if (own == Handled::quit) return CommandStepEnd::quit;
        if (own == Handled::no) run_by_name(app, command, handlers);
    }
    return CommandStepEnd::went_on;
}

}  // namespace varlo
