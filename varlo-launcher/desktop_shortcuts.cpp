/*
 * Builds desktop entry files that start the launcher and writes them into the user's desktop
 * folder. make_target_shortcut fills in name and arguments for make_shortcut, which finds the
 * folder, builds the text and writes it, stopping at the first failure. The folder comes from
 * user-dirs.dirs, read line by line, with a fallback under HOME. The command passes through two
 * layers of escaping: its own quoting first, then the entry format's escapes over the whole value.
 */
#include "varlo-launcher/desktop_shortcuts.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/file_io.hpp"

namespace varlo {

namespace {

constexpr std::string_view desktop_key = "XDG_DESKTOP_DIR";
constexpr std::string_view home_prefix = "$HOME";

// Copies the value, so a later change of the environment can't alter it. A variable set to nothing
// gives an empty string, not none.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string_view skip_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// The value of one `XDG_DESKTOP_DIR="..."` line, backslashes taken as
// escapes; none for another line or a malformed one.
std::optional<std::filesystem::path> desktop_line_value(std::string_view line, const std::filesystem::path& home) {
    line = skip_blanks(line);
    // A longer key that begins the same way passes here but fails at the '=' test, since only
    // blanks may stand between key and '='.
    if (!line.starts_with(desktop_key)) return std::nullopt;
    line = skip_blanks(line.substr(desktop_key.size()));
    if (!line.starts_with('=')) return std::nullopt;
    line = skip_blanks(line.substr(1));
    if (!line.starts_with('"')) return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The character after a backslash is taken as it is, so "a\"b" gives a"b instead of
        // closing early. A backslash that ends the line is kept, but then no closing quote follows
        // and the line is refused.
        if (line[i] == '\\' && i + 1 < line.size()) {
            value.push_back(line[++i]);
        } else if (line[i] == '"') {
            closed = true;
            break;
        } else {
            value.push_back(line[i]);
        }
    }
    // Text after the closing quote is ignored; a missing one refuses the line.
    if (!closed) return std::nullopt;
    // Without this test an empty home would turn "$HOME/Desktop" into the relative path "Desktop".
    if (value.starts_with(home_prefix) && home.empty()) return std::nullopt;
    if (value == home_prefix) return home;
    // With home /home/u, "$HOME/Desk" gives /home/u/Desk. "$HOMES/x" and a relative path match no
    // branch and give none.
    if (value.starts_with(std::string(home_prefix) + "/")) return home / value.substr(home_prefix.size() + 1);
    if (value.starts_with('/')) return std::filesystem::path(value);
    return std::nullopt;
}

// The desktop entry format's own escapes, in every value.
std::string entry_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// One argument of the Exec key: in double quotes, with the characters the
// format reserves inside them behind a backslash, and '%' (a field code's
// start) doubled.
std::string exec_argument(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // The folder a$b/100% becomes "a\$b/100%%", quotes included; entry_value later doubles the
        // backslash.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Left unquoted so that blanks separate the words; the caller must pass text that needs no
// quoting.
std::string exec_words(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    return out;
}

bool holds_control_character(std::string_view text) {
    // Steps by the decoded length, so the test sees whole code points and not single bytes.
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar decoded = decode_utf8_at(text, at);
        if (is_control_char(decoded.code_point)) return true;
        at += decoded.length;
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> desktop_folder_in_user_dirs(std::string_view text,
                                                                 const std::filesystem::path& home) {
    std::optional<std::filesystem::path> folder;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A later valid line replaces an earlier one, while a malformed line leaves the folder
        // found so far.
        if (auto value = desktop_line_value(text.substr(0, end), home)) folder = std::move(value);
        // A last line without a newline has end at npos: substr took all the rest, and removing it
        // ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return folder;
}

Result<std::filesystem::path> find_desktop_folder() {
    const std::optional<std::string> home = environment_value("HOME");
    std::optional<std::string> config = environment_value("XDG_CONFIG_HOME");
    std::optional<std::filesystem::path> folder;
    // An empty XDG_CONFIG_HOME counts as unset. When it names a folder, only that folder's file is
    // read: if it can't be, the search goes on to the Desktop fallback, not to .config under HOME.
    if (config && !config->empty()) {
        if (Result<std::string> dirs = read_whole_file(std::filesystem::path(*config) / "user-dirs.dirs"))
            folder = desktop_folder_in_user_dirs(*dirs, home.value_or(""));
    } else if (home) {
        if (Result<std::string> dirs = read_whole_file(std::filesystem::path(*home) / ".config" / "user-dirs.dirs"))
            folder = desktop_folder_in_user_dirs(*dirs, *home);
    }
    if (!folder) {
        // HOME is required only here; an absolute XDG_DESKTOP_DIR works without it.
        if (!home) return failure("no desktop folder (HOME is not set)");
        folder = std::filesystem::path(*home) / "Desktop";
    }
    std::error_code error;
    // With the error_code overload a folder that can't be examined gives false instead of an
    // exception, and is refused like a missing one.
    if (!std::filesystem::is_directory(*folder, error))
        return failure(fmt::format("no desktop folder ({})", folder->string()));
    return *folder;
}

Result<std::string> desktop_entry_text(const std::filesystem::path& target, std::string_view name,
                                       std::string_view arguments, std::string_view description) {
    const std::string path = target.string();
    if (!is_valid_utf8(path)) return failure(fmt::format("{} isn't UTF-8 text", utf8_lossy(path)));
    // A line break in the path would otherwise have to survive both layers of escaping.
    if (holds_control_character(path)) return failure("the launcher's path holds a control character");
    std::string exec = exec_argument(path);
    if (!arguments.empty()) exec += " " + exec_words(arguments);
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += fmt::format("Name={}\n", entry_value(name));
    text += fmt::format("Comment={}\n", entry_value(description));
    // exec is already quoted, and the reader of the file undoes this outer layer first. A '$' in
    // the path therefore stands in the file behind two backslashes.
    text += fmt::format("Exec={}\n", entry_value(exec));
    // The key sets the working directory; a bare file name has no parent, so it is left out.
    if (target.has_parent_path()) text += fmt::format("Path={}\n", entry_value(target.parent_path().string()));
    text += "Terminal=false\n";
    return text;
}

Result<std::string> make_shortcut(const std::filesystem::path& target, std::string_view name,
                                  std::string_view arguments, std::string_view description) {
    auto refused = [&](std::string_view reason) {
        return failure(fmt::format("can't make the {} shortcut: {}", name, reason));
    };
    Result<std::filesystem::path> desktop = find_desktop_folder();
    if (!desktop) return refused(desktop.error());
    Result<std::string> text = desktop_entry_text(target, name, arguments, description);
    if (!text) return refused(text.error());
    // The name is used unescaped as the file name, so a second call with the same name replaces
    // the first file.
    if (Status written =
            replace_file_contents(*desktop / fmt::format("{}.desktop", name), *text, FileAccess::executable);
        !written)
        return refused(written.error());
    return std::string(name);
}

std::string target_shortcut_name(LaunchTarget target) {
    return target == LaunchTarget::editor ? "varlo editor" : "varlo";
}

Result<std::string> make_target_shortcut(const std::filesystem::path& target, LaunchTarget launch_target) {
    // launcher_mode reads this word back after --launch, where anything but "editor" starts the
    // game.
    const std::string_view word = launch_target_name(launch_target);
    return make_shortcut(target, target_shortcut_name(launch_target), fmt::format("--launch {}", word),
                         fmt::format("varlo {} (launch options from the launcher)", word));
}

void delete_old_shortcuts() {
    Result<std::filesystem::path> desktop = find_desktop_folder();
    if (!desktop) return;
    for (std::string_view name : {"varlo panel", "varlo replays"}) {
        std::error_code ignored;
        // The error_code overload doesn't throw on a failed removal, so the second name is still
        // tried after the first one fails.
        std::filesystem::remove(*desktop / fmt::format("{}.desktop", name), ignored);
    }
}

}  // namespace varlo
