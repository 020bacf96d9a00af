#include "common/config_files.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "platform/folder_listing.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "common/tokenizer.hpp"

namespace varlo {

namespace {

using FileTime = std::filesystem::file_time_type;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The components of a path written with either separator: a leading root
// counts as one, empty components never, "." only as the first.
std::vector<std::string_view> path_components(std::string_view text) {
    std::vector<std::string_view> components;
    if (!text.empty() && is_separator(text.front())) components.emplace_back("/");
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view component = text.substr(start, end - start);
        if (!component.empty() && (component != "." || components.empty())) {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

std::optional<FileTime> modification_time(const std::filesystem::path& path) {
    std::error_code error;
    FileTime time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return time;
}

// Equal for two paths exactly when same_config_path holds; no component
// holds a NUL, so none can run into the next.
std::string watched_key(const std::filesystem::path& path) {
    std::string key;
    for (std::string_view component : path_components(path.native())) {
        key += component;
        key.push_back('\0');
    }
    return key;
}

WatchedFile* find_watched(Console& console, const std::filesystem::path& path) {
    auto found = console.watched_index.find(watched_key(path));
    return found == console.watched_index.end() ? nullptr : &console.watched_files[found->second];
}

void add_watched(Console& console, const std::filesystem::path& path, std::optional<FileTime> modified) {
    console.watched_index.emplace(watched_key(path), console.watched_files.size());
    console.watched_files.push_back({path, modified});
}

void print_exec_failure(Console& console, const std::filesystem::path& path, std::string_view reason) {
    console_print(console, fmt::format("couldn't exec {}: {}", path.string(), reason));
}

// "ok.cfg" style: a last '.' that is not the first character, then exactly
// "cfg" in any case.
std::optional<std::string_view> config_name_of(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    if (ascii_lower(file_name.substr(dot + 1)) != "cfg") return std::nullopt;
    return file_name.substr(0, dot);
}

}  // namespace

std::filesystem::path config_path(const std::filesystem::path& cfg_folder, std::string_view name) {
    // Folders are separated by either slash in config names; on this system
    // only '/' separates, so a backslash is turned into one.
    std::string written(name);
    std::ranges::replace(written, '\\', '/');
    std::string path = path_components(written).size() <= 1 ? (cfg_folder / written).string() : written;

    std::size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    std::size_t start = path.rfind('/', end == 0 ? 0 : end - 1);
    start = start == std::string::npos || end == 0 ? 0 : start + 1;
    std::string_view file_name = std::string_view(path).substr(start, end - start);
    bool has_file_name = !file_name.empty() && file_name != "." && file_name != "..";
    if (has_file_name && file_name.find('.', 1) == std::string_view::npos) {
        path.resize(end);
        path += ".cfg";
    }
    return path;
}

bool same_config_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    return path_components(a.native()) == path_components(b.native());
}

ConfigRead exec_file_reading(Console& console, const std::filesystem::path& path, ExecNotice notice) {
    std::optional<FileTime> modified = modification_time(path);
    if (WatchedFile* watched = find_watched(console, path)) {
        watched->modified = modified;
    } else {
        add_watched(console, path, modified);
    }

    Result<std::string> content = read_whole_file(path);
    if (!content) {
        std::error_code error;
        const bool missing = std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
        if (notice == ExecNotice::all || (notice == ExecNotice::unless_missing && !missing)) {
            print_exec_failure(console, path, content.error());
        }
        return missing ? ConfigRead::missing : ConfigRead::failed;
    }
    if (is_valid_utf8(*content)) {
        queue_commands_front(console, tokenize_commands(*content));
        return ConfigRead::whole;
    }
    std::string kept;
    kept.reserve(content->size());
    std::size_t line_number = 1;
    for (std::size_t start = 0; start <= content->size(); ++line_number) {
        std::size_t end = content->find('\n', start);
        if (end == std::string::npos) end = content->size();
        const std::string_view line = std::string_view(*content).substr(start, end - start);
        if (is_valid_utf8(line)) {
            kept += line;
        } else {
            console_print(console, fmt::format("{} line {}: not UTF-8, skipped", path.filename().string(), line_number));
        }
        if (end < content->size()) kept.push_back('\n');
        start = end + 1;
    }
    queue_commands_front(console, tokenize_commands(kept));
    return ConfigRead::lines_skipped;
}

bool exec_file(Console& console, const std::filesystem::path& path, bool quiet) {
    const ConfigRead read = exec_file_reading(console, path, quiet ? ExecNotice::none : ExecNotice::all);
    return read == ConfigRead::whole || read == ConfigRead::lines_skipped;
}

ConfigRead exec_start_config(Console& console, std::string_view name) {
    return exec_file_reading(console, config_path(console.cfg_folder, name), ExecNotice::unless_missing);
}

Result<std::filesystem::path> keep_bad_config(const std::filesystem::path& path) {
    std::filesystem::path kept = path;
    kept += ".bad";
    std::error_code error;
    std::filesystem::rename(path, kept, error);
    if (error) return failure(error.message());
    return kept;
}

bool exec_config(Console& console, std::string_view name) {
    return exec_file(console, config_path(console.cfg_folder, name), true);
}

std::vector<GameCommand> exec_config_now(Console& console, std::string_view name, Instant now) {
    exec_config(console, name);
    return run_commands(console, now);
}

std::vector<GameCommand> console_frame(Console& console, Instant now) {
    if (console.wait_frames > 0) --console.wait_frames;
    // A last look later than now means the clock cannot tell how long ago
    // it was: look again rather than never.
    if (now < console.last_watch_check || now - console.last_watch_check >= watch_check_interval) {
        console.last_watch_check = now;
        std::vector<std::filesystem::path> changed;
        for (const WatchedFile& watched : console.watched_files) {
            if (modification_time(watched.path) != watched.modified) changed.push_back(watched.path);
        }
        for (const std::filesystem::path& path : changed) {
            console_print(console, fmt::format("reloading {}", path.string()));
            exec_file(console, path, false);
        }
    }
    return run_commands(console, now);
}

Status write_config_file(Console& console, std::string_view name, std::string_view bytes) {
    std::filesystem::path path = config_path(console.cfg_folder, name);
    const std::string text = is_valid_utf8(bytes) ? std::string(bytes) : utf8_lossy(bytes);
    if (Status written = replace_file_contents(path, text); !written) return written;
    if (WatchedFile* watched = find_watched(console, path)) watched->modified = modification_time(path);
    return {};
}

std::vector<std::string> list_configs(const std::filesystem::path& cfg_folder) {
    std::vector<std::string> names;
    for (const std::filesystem::directory_entry& entry : readable_entries(cfg_folder)) {
        std::string file_name = entry.path().filename().native();
        std::optional<std::string_view> name = config_name_of(file_name);
        if (name && is_valid_utf8(*name)) names.emplace_back(*name);
    }
    std::ranges::sort(names);
    return names;
}

}  // namespace varlo
