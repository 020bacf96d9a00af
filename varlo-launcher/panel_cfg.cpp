/*
 * Turns the text of panel.cfg into PanelSettings and back, and chooses the version to use from the
 * stored pick and the installed ones. Reading cuts the text into lines and each line at its first
 * spaces; writing builds the whole text anew from the choices. Both ends renew the `saved` copy,
 * which is what a caller compares with to see whether a write is due.
 */
#include "varlo-launcher/panel_cfg.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "platform/file_io.hpp"
#include "varlo-launcher/versions/version_order.hpp"

namespace varlo {

namespace {

// At the first space: what comes before and after it; without a space the
// whole text and nothing.
std::pair<std::string_view, std::string_view> split_at_space(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}};
    return {text.substr(0, space), text.substr(space + 1)};
}

// Applies one line to the settings. An unknown keyword or target changes nothing, and of two lines
// for the same options the later one wins.
void read_line(std::string_view line, PanelSettings& settings) {
    const auto [keyword, rest] = split_at_space(line);
    if (keyword == "version") {
        const std::string_view name = trim_white_space(rest);
        // A bare "version" line leaves the pick as it was, so an empty name never counts as
        // picked.
        if (!name.empty()) settings.picked_version = std::string(name);
    } else if (keyword == "options") {
        // Split a second time: "options game -a -b" gives the rest "game -a -b", then the target
        // "game" and the options "-a -b", whose own spaces stay.
        const auto [target, options] = split_at_space(rest);
        for (LaunchTarget candidate : {LaunchTarget::game, LaunchTarget::editor}) {
            if (target == launch_target_name(candidate))
                launch_options(settings, candidate) = std::string(trim_white_space(options));
        }
    }
}

}  // namespace

std::string_view launch_target_name(LaunchTarget target) { return target == LaunchTarget::editor ? "editor" : "game"; }

std::string& launch_options(PanelSettings& settings, LaunchTarget target) {
    return target == LaunchTarget::editor ? settings.editor_options : settings.game_options;
}

const std::string& launch_options(const PanelSettings& settings, LaunchTarget target) {
    return target == LaunchTarget::editor ? settings.editor_options : settings.game_options;
}

std::filesystem::path panel_cfg_path() { return data_folder() / "panel.cfg"; }

PanelSettings parse_panel_cfg(std::string_view text) {
    PanelSettings settings;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Drops the line and its newline. A last line without one ends at npos, where end + 1
        // would wrap to 0 and the loop would never finish.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // One damaged line must not cost every other setting at the next
        // write.
        if (!is_valid_utf8(line)) continue;
        read_line(line, settings);
    }
    // Copies just the PanelChoices part, so settings fresh from the file equal their saved copy
    // and need no write.
    settings.saved = static_cast<const PanelChoices&>(settings);
    return settings;
}

PanelSettings read_panel_cfg() {
    Result<std::string> text = read_whole_file(panel_cfg_path());
    // A failed read becomes empty text, which parses to the defaults.
    return parse_panel_cfg(text ? *text : std::string());
}

std::string panel_cfg_text(const PanelChoices& choices) {
    // A line break inside a value would end its line and start another,
    // which the next read takes as a setting of its own.
    auto one_line = [](std::string value) {
        std::ranges::replace_if(value, [](char c) { return c == '\n' || c == '\r'; }, ' ');
        return value;
    };
    std::string text;
    if (choices.picked_version) text += fmt::format("version {}\n", one_line(*choices.picked_version));
    text += fmt::format("options game {}\n", one_line(choices.game_options));
    text += fmt::format("options editor {}\n", one_line(choices.editor_options));
    return text;
}

void write_panel_cfg(PanelSettings& settings) {
    const std::filesystem::path path = panel_cfg_path();
    std::error_code ignored;
    // An error here is dropped: if the folder is missing, the write below fails as well.
    std::filesystem::create_directories(path.parent_path(), ignored);
    (void)replace_file_contents(path, panel_cfg_text(settings));
    settings.saved = static_cast<const PanelChoices&>(settings);
}

std::optional<std::string> find_picked_version(const PanelSettings& settings, std::span<const std::string> installed) {
    if (installed.empty()) return std::nullopt;
    // A pick that is no longer installed is passed over here but stays in the settings.
    if (settings.picked_version && name_in_list(installed, *settings.picked_version)) return *settings.picked_version;
    return installed.front();
}

}  // namespace varlo
