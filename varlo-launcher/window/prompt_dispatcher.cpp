/*
 * Turns one prompt line into an action or a reply through a chain of exact comparisons, where the
 * first match returns. Actions are only handed back for the window to carry out, while "options"
 * and "version" work on the passed settings at once and answer with text.
 */
#include "varlo-launcher/window/prompt_dispatcher.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.hpp"

namespace varlo {

namespace {

// Split at the first blank: the word, and the rest trimmed at both ends.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
    // "options game -a  b" gives "options" and "game -a  b"; set_options splits that rest again
    // into "game" and "-a  b", so blanks inside the options survive. A tab doesn't split: it stays
    // part of the word. Both views point into the given text and hold only as long as it does.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return {text, {}};
    return {text.substr(0, blank), trim_white_space(text.substr(blank + 1))};
}

MessageLine reply(std::string text) { return MessageLine{std::move(text), false}; }
MessageLine error(std::string text) { return MessageLine{std::move(text), true}; }

MessageLine no_such_target(std::string_view name) {
    return error(fmt::format("no such thing to start: \"{}\" (game)", name));
}

MessageLine set_options(std::string_view rest, PanelSettings& settings) {
    const auto [target, options] = split_word(rest);
    // The target is tested before anything is stored, so a wrong name leaves the options as they
    // were. A bare "options game" stores empty options, which clears the earlier ones.
    if (target != launch_target_name(LaunchTarget::game)) return no_such_target(target);
    settings.game_options = std::string(options);
    return reply(fmt::format("{} launch options: \"{}\"", target, options));
}

MessageLine pick_version(std::string_view rest, PanelSettings& settings, std::span<const std::string> installed) {
    if (rest.empty()) {
        const std::optional<std::string> used = find_picked_version(settings, installed);
        return reply(fmt::format("version {} (installed: {})", used.value_or("none"), fmt::join(installed, ", ")));
    }
    // Only a name found in the installed list is stored; with any other name the earlier pick
    // stays.
    for (const std::string& name : installed) {
        if (name == rest) {
            settings.picked_version = name;
            return reply(fmt::format("version {} picked", name));
        }
    }
    return error(fmt::format("version {} isn't installed", rest));
}

}  // namespace

DispatchOutcome dispatch_command(std::string_view line, PanelSettings& settings,
                                 std::span<const std::string> installed) {
    // Trimming comes first, since a leading blank would otherwise give an empty word. A blank line
    // does give one, and it falls through to the unknown command reply.
    const auto [word, rest] = split_word(trim_white_space(line));
    using Kinds = LauncherActionKinds;
    if (word == "?" || word == "help") return reply(std::string(launcher_help));
    if (word == "quit" || word == "exit") return LauncherAction(Kinds::Quit{});
    if (word == "game") return LauncherAction(Kinds::Launch{LaunchTarget::game});
    if (word == "editor") return no_such_target(word);
    if (word == "server") return LauncherAction(Kinds::OpenServerApp{});
    if (word == "update" || word == "updates") return LauncherAction(Kinds::CheckForUpdates{});
    if (word == "shortcut") {
        if (rest == launch_target_name(LaunchTarget::game))
            return LauncherAction(Kinds::MakeShortcut{LaunchTarget::game});
        return no_such_target(rest);
    }
    if (word == "options") return set_options(rest, settings);
    if (word == "version") return pick_version(rest, settings, installed);
    return error(fmt::format("unknown command \"{}\" (type help)", word));
}

}  // namespace varlo
