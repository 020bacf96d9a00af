#include "varlo/binds/bind_commands.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

// The plain commands that may be held or toggled, in the order the
// runs-once line lists them.
constexpr std::array<std::string_view, 3> holdable_commands{"noclip", "god", "strafehelper"};

std::string shown_bind(std::string_view key, std::string_view text) { return fmt::format("{} = \"{}\"", key, text); }

std::vector<std::string> lines_of(const Status& status) {
    if (status) return {};
    return {status.error()};
}

std::optional<BindMode> mode_of_word(std::string_view word) {
    if (word == "hold") return BindMode::hold;
    if (word == "toggle") return BindMode::toggle;
    if (word == "press") return BindMode::press;
    return std::nullopt;
}

std::string stored_modes(const Binds& binds) {
    if (binds.modes.empty()) return "none";
    std::vector<std::string> entries;
    for (const auto& [action, mode] : binds.modes)
        entries.push_back(fmt::format("{} {}", action, bind_mode_word(mode)));
    return fmt::format("{}", fmt::join(entries, ", "));
}

}  // namespace

std::vector<std::string> bind_command(Binds& binds, std::span<const std::string> args) {
    if (args.empty()) return {"usage: bind <key> <command>  (bind <key> shows it; bindlist lists them all)"};
    const std::string& key = args[0];
    if (args.size() == 1) {
        if (const std::optional<std::string> text = bind_of_key_name(binds, key)) return {shown_bind(key, *text)};
        if (parse_key_name(key)) return {fmt::format("{} isn't bound", key)};
        return {fmt::format("no key called {}", key)};
    }
    const CommandWords words(args.begin(), args.end());
    return lines_of(bind_key(binds, key, join_words(words, 1)));
}

std::vector<std::string> unbind_command(Binds& binds, std::span<const std::string> args) {
    if (args.empty()) return {"usage: unbind <key>"};
    return lines_of(unbind_key(binds, args[0]));
}

std::vector<std::string> unbindall_command(Binds& binds) {
    unbind_all(binds);
    return {};
}

std::vector<std::string> bindreset_command(Binds& binds) {
    default_binds(binds);
    return {"binds back to the defaults"};
}

std::vector<std::string> bindlist_command(const Binds& binds) {
    std::vector<std::string> lines;
    for (const auto& [key, text] : binds.keys) lines.push_back(shown_bind(key, text));
    return lines;
}

std::vector<std::string> bindmode_command(Binds& binds, const Console& console, std::span<const std::string> args) {
    if (args.size() == 1) {
        const std::string_view name = strip_sign_prefix(args[0]);
        const BindMode mode = bind_mode_of(binds, args[0], args[0].starts_with('+'));
        return {fmt::format("{} is {}", name, bind_mode_word(mode))};
    }
    const std::optional<BindMode> mode = args.size() == 2 ? mode_of_word(args[1]) : std::nullopt;
    if (!mode) return {fmt::format("usage: bindmode <action> hold|toggle|press. set now: {}", stored_modes(binds))};
    const std::string_view name = strip_sign_prefix(args[0]);
    const bool holdable = std::ranges::find(holdable_commands, name) != holdable_commands.end() ||
                          console.commands.contains("+" + ascii_lower(name));
    if (!args[0].starts_with('+') && !holdable) {
        return {fmt::format(
            "{0} runs once on press. Use +{0} for a held action; plain commands that can be held or toggled: {1}", name,
            fmt::join(holdable_commands, ", "))};
    }
    set_bind_mode(binds, args[0], *mode);
    return {fmt::format("{} is {}", name, bind_mode_word(*mode))};
}

void register_bind_commands(Console& console) {
    for (const BindCommandHelp& command : bind_command_help) register_command(console, command.name, command.help);
}

std::optional<std::vector<std::string>> run_bind_command(Binds& binds, const Console& console,
                                                         const GameCommand& command) {
    const std::span<const std::string> args = command.args;
    if (command.name == "bind") return bind_command(binds, args);
    if (command.name == "unbind") return unbind_command(binds, args);
    if (command.name == "unbindall") return unbindall_command(binds);
    if (command.name == "bindreset") return bindreset_command(binds);
    if (command.name == "bindlist") return bindlist_command(binds);
    if (command.name == "bindmode") return bindmode_command(binds, console, args);
    return std::nullopt;
}

}  // namespace varlo
