#include "common/builtin_commands.hpp"

#include <array>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "common/command_buffer.hpp"
#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/decimal.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// `now` plus a number of milliseconds, held at the clock's last instant
// instead of wrapping into the past when the number is too large.
Instant saturating_add_ms(Instant now, uint64_t count) {
    using std::chrono::milliseconds;
    // Before the clock's epoch the exact room would not fit; less room only
    // saturates sooner, at an instant no run will ever reach anyway.
    Clock::duration room = now < Instant{} ? Instant::max().time_since_epoch() : Instant::max() - now;
    auto room_ms = static_cast<uint64_t>(std::chrono::duration_cast<milliseconds>(room).count());
    if (count > room_ms) return Instant::max();
    return now + milliseconds(static_cast<milliseconds::rep>(count));
}

constexpr std::array<std::string_view, 6> help_intro = {
    "help <name>: explains one command or setting",
    "cmdlist: every command. cvarlist <word>: every setting with that word in its name",
    "typing a setting's name shows its value; '<setting> <value>' changes it",
    "several commands on one line: separate them with ;",
    "+name commands are held keys (+forward); -name lets go",
    "commands:",
};

void run_help(Console& console, const CommandWords& words, Instant) {
    if (words.size() < 2) {
        for (std::string_view line : help_intro) console_print_str(console, line);
        list_commands(console, false);
        return;
    }
    std::string name = ascii_lower(words[1]);
    if (const BuiltinCommand* builtin = find_builtin(name)) {
        console_print(console, fmt::format("{}: {}", name, builtin->help));
    } else if (auto command = console.commands.find(name); command != console.commands.end()) {
        console_print(console, fmt::format("{}: {}", name, command->second));
    } else if (std::optional<CvarHandle> handle = find_cvar(console, name)) {
        const Cvar& cvar = console[*handle];
        console_print(console, fmt::format("{} (setting): {}. now \"{}\", default \"{}\"", cvar.name,
                                           cvar.help, shown_text(cvar, cvar.value),
                                           shown_text(cvar, cvar.default_value)));
    } else {
        console_print(console, fmt::format("no command or setting called {}. try: cvarlist {}", name, name));
    }
}

void run_set(Console& console, const CommandWords& words, Instant) {
    if (words.size() < 3) {
        console_print_str(console, "usage: set <cvar> <value>");
        return;
    }
    set_or_create_cvar(console, words[1], words[2]);
}

void run_reset(Console& console, const CommandWords& words, Instant) {
    std::optional<CvarHandle> handle;
    if (words.size() >= 2) handle = find_cvar(console, words[1]);
    if (!handle) {
        console_print_str(console, "usage: reset <cvar>");
        return;
    }
    set_cvar(console, *handle, std::string(console[*handle].default_value));
}

void run_toggle(Console& console, const CommandWords& words, Instant) {
    std::optional<CvarHandle> handle;
    if (words.size() >= 2) handle = find_cvar(console, words[1]);
    if (!handle) {
        console_print_str(console, "usage: toggle <cvar>");
        return;
    }
    toggle_cvar(console, *handle);
}

void run_exec(Console& console, const CommandWords& words, Instant) {
    if (words.size() < 2) {
        console_print_str(console, "usage: exec <file>");
        return;
    }
    exec_file(console, config_path(console.cfg_folder, words[1]), false);
}

void run_configlist(Console& console, const CommandWords&, Instant) {
    std::vector<std::string> names = list_configs(console.cfg_folder);
    if (names.empty()) {
        console_print_str(console, "no configs");
        return;
    }
    console_print(console, fmt::format("{}", fmt::join(names, "  ")));
}

void run_echo(Console& console, const CommandWords& words, Instant) {
    console_print(console, join_words(words, 1));
}

void run_wait(Console& console, const CommandWords& words, Instant) {
    std::optional<uint32_t> frames;
    if (words.size() >= 2) frames = parse_unsigned<uint32_t>(words[1]);
    console.wait_frames = frames.value_or(0) == 0 ? 1 : *frames;
}

void run_waitms(Console& console, const CommandWords& words, Instant now) {
    std::optional<uint64_t> milliseconds;
    if (words.size() >= 2) milliseconds = parse_unsigned<uint64_t>(words[1]);
    if (!milliseconds) {
        console_print_str(console, "usage: waitms <milliseconds>");
        return;
    }
    console.wait_until = saturating_add_ms(now, *milliseconds);
}

bool is_taken_name(const Console& console, const std::string& name) {
    return find_builtin(name) != nullptr || console.commands.contains(name) ||
           find_cvar(console, name).has_value();
}

void run_alias(Console& console, const CommandWords& words, Instant) {
    if (words.size() < 2) {
        list_aliases(console);
        return;
    }
    if (words.size() == 2) {
        auto alias = console.aliases.find(ascii_lower(words[1]));
        if (alias == console.aliases.end()) {
            console_print(console, fmt::format("no alias called {}", words[1]));
        } else {
            console_print(console, fmt::format("{} = \"{}\"", words[1], shown_console_text(console, alias->second)));
        }
        return;
    }
    std::string name = ascii_lower(words[1]);
    if (is_taken_name(console, name)) {
        console_print(console, fmt::format("{} is already a command or setting", name));
        return;
    }
    console.aliases[name] = join_words(words, 2);
}

void run_unalias(Console& console, const CommandWords& words, Instant) {
    if (words.size() < 2) {
        console_print_str(console, "usage: unalias <name>");
        return;
    }
    if (console.aliases.erase(ascii_lower(words[1])) == 0) {
        console_print(console, fmt::format("no alias called {}", words[1]));
    }
}

void run_aliaslist(Console& console, const CommandWords&, Instant) { list_aliases(console); }

void run_clear(Console& console, const CommandWords&, Instant) { console.output_lines.clear(); }

void run_cvarlist(Console& console, const CommandWords& words, Instant) {
    std::string filter = words.size() >= 2 ? ascii_lower(words[1]) : std::string();
    for (const Cvar* cvar : sorted_cvars(console)) {
        if (!cvar->name.contains(filter)) continue;
        console_print(console, fmt::format("{} \"{}\"  {}", cvar->name, shown_text(*cvar, cvar->value), cvar->help));
    }
}

void run_cmdlist(Console& console, const CommandWords&, Instant) { list_commands(console, true); }

constexpr std::array<BuiltinCommand, 15> builtins = {{
    {"help", "how to use the console; help <name> explains a command or setting", run_help},
    {"set", "set a cvar, creating it if needed", run_set},
    {"reset", "set a cvar back to its default", run_reset},
    {"toggle", "switch a cvar between 0 and 1", run_toggle},
    {"exec", "run a .cfg file (also how to switch to a saved config: exec lg)", run_exec},
    {"configlist", "list the configs in the cfg folder", run_configlist},
    {"echo", "print text", run_echo},
    {"wait", "pause the commands that follow for n frames (default 1)", run_wait},
    {"waitms", "pause the commands that follow for n milliseconds", run_waitms},
    {"alias", "make a command that runs others: alias <name> \"<commands>\" (alias alone lists them)",
     run_alias},
    {"unalias", "remove an alias: unalias <name>", run_unalias},
    {"aliaslist", "list every alias", run_aliaslist},
    {"clear", "clear the console", run_clear},
    {"cvarlist", "list cvars, optionally filtered", run_cvarlist},
    {"cmdlist", "list commands", run_cmdlist},
}};

}  // namespace

std::span<const BuiltinCommand> builtin_commands() { return builtins; }

const BuiltinCommand* find_builtin(std::string_view name) {
    for (const BuiltinCommand& builtin : builtins) {
        if (builtin.name == name) return &builtin;
    }
    return nullptr;
}

}  // namespace varlo
