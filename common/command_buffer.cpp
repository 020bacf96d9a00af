#include "common/command_buffer.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

#include "common/builtin_commands.hpp"
#include "common/cvar.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// A config or alias that queues itself would otherwise never give the
// program its frame back.
constexpr unsigned max_commands_per_run = 10000;

void run_cvar_command(Console& console, CvarHandle handle, const CommandWords& words) {
    if (words.size() < 2) {
        const Cvar& cvar = console[handle];
        console_print(console, fmt::format("\"{}\" is \"{}\" (default \"{}\")  {}", cvar.name,
                                           shown_text(cvar, cvar.value), shown_text(cvar, cvar.default_value),
                                           cvar.help));
    } else if (ascii_lower(words[1]) == "toggle") {
        toggle_cvar(console, handle);
    } else {
        set_cvar(console, handle, words[1]);
    }
}

void run_one_command(Console& console, const CommandWords& words, Instant now,
                     std::vector<GameCommand>& game_commands) {
    std::string name = ascii_lower(words.front());
    if (const BuiltinCommand* builtin = find_builtin(name)) {
        builtin->run(console, words, now);
        return;
    }
    if (auto alias = console.aliases.find(name); alias != console.aliases.end()) {
        queue_commands_front(console, tokenize_commands(alias->second));
        return;
    }
    if (std::optional<CvarHandle> cvar = find_cvar(console, name)) {
        run_cvar_command(console, *cvar, words);
        return;
    }
    if (console.commands.contains(name)) {
        game_commands.push_back({std::move(name), {words.begin() + 1, words.end()}});
        return;
    }
    console_print(console, fmt::format("unknown command: {}", name));
}

bool is_secret_cvar(const Console& console, std::string_view name) {
    std::optional<CvarHandle> handle = find_cvar(console, name);
    return handle && console[*handle].secret;
}

// Where the secret value of a command begins: after the name of a secret
// cvar that is being set, directly or through `set`; none for other commands.
std::optional<std::size_t> secret_value_start(const Console& console, const CommandWords& words) {
    if (words.size() >= 2 && is_secret_cvar(console, words[0])) return 1;
    if (words.size() >= 3 && ascii_lower(words[0]) == "set" && is_secret_cvar(console, words[1])) return 2;
    return std::nullopt;
}

std::optional<std::string> text_with_secrets_hidden(const Console& console, std::string_view text);

// The command as it may be shown when it carries a secret: every word from
// the secret value on hidden, or, for an alias definition, its text with
// the secrets in it hidden. None when the command carries no secret.
std::optional<std::string> command_with_secrets_hidden(const Console& console, const CommandWords& words) {
    if (std::optional<std::size_t> hidden_from = secret_value_start(console, words)) {
        std::string shown;
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (i > 0) shown.push_back(' ');
            shown += i < *hidden_from ? quoted_word(words[i]) : std::string(hidden_text);
        }
        return shown;
    }
    if (words.size() >= 3 && ascii_lower(words[0]) == "alias") {
        // The alias's text is what it stores: a definition nested in it is
        // shorter by two words at least, so this ends.
        if (std::optional<std::string> text = text_with_secrets_hidden(console, join_words(words, 2))) {
            return fmt::format("{} {} \"{}\"", quoted_word(words[0]), quoted_word(words[1]), *text);
        }
    }
    return std::nullopt;
}

// The text's commands rewritten with their secrets hidden; none when no
// command of it carries a secret and the text may be shown as it is.
std::optional<std::string> text_with_secrets_hidden(const Console& console, std::string_view text) {
    bool hides = false;
    std::string shown;
    for (const CommandWords& words : tokenize_commands(text)) {
        if (!shown.empty()) shown += "; ";
        if (std::optional<std::string> hidden = command_with_secrets_hidden(console, words)) {
            hides = true;
            shown += *hidden;
        } else {
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (i > 0) shown.push_back(' ');
                shown += quoted_word(words[i]);
            }
        }
    }
    if (!hides) return std::nullopt;
    return shown;
}

bool paused(const Console& console) { return console.wait_frames > 0 || console.wait_until.has_value(); }

}  // namespace

void register_command(Console& console, std::string_view name, std::string_view help) {
    console.commands[ascii_lower(name)] = std::string(help);
}

std::vector<GameCommand> run_commands(Console& console, Instant now) {
    std::vector<GameCommand> game_commands;
    if (console.wait_until) {
        if (now < *console.wait_until) return game_commands;
        console.wait_until.reset();
    }
    unsigned count = 0;
    while (!paused(console) && !console.command_buffer.empty()) {
        CommandWords words = std::move(console.command_buffer.front());
        console.command_buffer.pop_front();
        if (++count > max_commands_per_run) {
            console_print_str(console, "command buffer overflow (does a .cfg exec itself?), cleared");
            console.command_buffer.clear();
            break;
        }
        run_one_command(console, words, now, game_commands);
    }
    return game_commands;
}

std::vector<GameCommand> execute_text(Console& console, std::string_view text, Instant now) {
    std::vector<CommandWords> commands = tokenize_commands(text);
    std::ranges::move(commands, std::back_inserter(console.command_buffer));
    return run_commands(console, now);
}

std::vector<GameCommand> submit_console_line(Console& console, std::string_view line, Instant now) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) return {};
    if (std::optional<std::string> hidden = text_with_secrets_hidden(console, trimmed)) {
        // Neither the screen, the log nor the history may keep the secret.
        console_print(console, fmt::format("] {}", *hidden));
    } else {
        console_print(console, fmt::format("] {}", trimmed));
        if (console.history.empty() || console.history.back() != trimmed) {
            if (console.history.size() >= history_capacity) console.history.erase(console.history.begin());
            console.history.emplace_back(trimmed);
        }
    }
    return execute_text(console, trimmed, now);
}

void queue_commands_front(Console& console, std::vector<CommandWords> commands) {
    console.command_buffer.insert(console.command_buffer.begin(),
                                  std::make_move_iterator(commands.begin()),
                                  std::make_move_iterator(commands.end()));
}

void list_commands(Console& console, bool all) {
    std::vector<std::string> lines;
    for (const BuiltinCommand& builtin : builtin_commands()) {
        lines.push_back(fmt::format("  {}  {}", builtin.name, builtin.help));
    }
    for (const auto& [name, help] : console.commands) {
        if (!all && name.starts_with('-')) continue;
        lines.push_back(fmt::format("  {}  {}", name, help));
    }
    std::ranges::sort(lines);
    for (std::string& line : lines) console_print(console, std::move(line));
}

void list_aliases(Console& console) {
    if (console.aliases.empty()) {
        console_print_str(console, "no aliases. make one: alias <name> \"<commands>\"");
        return;
    }
    for (const auto& [name, text] : console.aliases) {
        console_print(console, fmt::format("{} = \"{}\"", name, shown_console_text(console, text)));
    }
}

std::string shown_console_text(const Console& console, std::string_view text) {
    return text_with_secrets_hidden(console, text).value_or(std::string(text));
}

}  // namespace varlo
