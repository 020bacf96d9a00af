#pragma once

// The tests' own reading of a desktop entry file, written from the format's
// rules apart from the launcher's writer: the keys of the [Desktop Entry]
// group with the value escapes undone, and the Exec key split into its
// arguments (quoted ones with their backslash escapes, "%%" as '%').

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varlo::testing {

struct DesktopEntry {
    std::map<std::string, std::string> keys;
    std::vector<std::string> exec;  // the Exec key's arguments
};

inline std::string undo_value_escapes(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        const char next = value[++i];
        out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next);
    }
    return out;
}

inline std::vector<std::string> split_exec(const std::string& exec) {
    std::vector<std::string> arguments;
    std::optional<std::string> current;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
            current = current.value_or("") + '%';
            ++i;
        } else if (quoted && c == '\\' && i + 1 < exec.size()) {
            current = current.value_or("") + exec[++i];
        } else if (c == '"') {
            quoted = !quoted;
            current = current.value_or("");
        } else if (c == ' ' && !quoted) {
            if (current) arguments.push_back(*current);
            current.reset();
        } else {
            current = current.value_or("") + c;
        }
    }
    if (current) arguments.push_back(*current);
    return arguments;
}

inline DesktopEntry read_desktop_entry(const std::string& text) {
    DesktopEntry entry;
    bool in_group = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with('[')) {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!in_group || equals == std::string::npos) continue;
        entry.keys[line.substr(0, equals)] = undo_value_escapes(line.substr(equals + 1));
    }
    if (entry.keys.contains("Exec")) entry.exec = split_exec(entry.keys["Exec"]);
    return entry;
}

}  // namespace varlo::testing
