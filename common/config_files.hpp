#pragma once

// Config files on disk: where a config name lives, exec of a file into the
// command buffer, the watcher that re-executes changed files (console_frame),
// the crash-safe rewrite of a config and the listing of a cfg folder. `now`
// is passed in.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "platform/result.hpp"

namespace varlo {

// How often the watched config files are looked at for changes.
inline constexpr std::chrono::milliseconds watch_check_interval{250};

// A bare name lives in the cfg folder; a name with folders, a root or a
// drive is taken as written. ".cfg" is added when the file name has no
// extension ('/' and '\' both separate folders).
std::filesystem::path config_path(const std::filesystem::path& cfg_folder, std::string_view name);

// Whether two paths name the same config: equal components, '/' and '\'
// alike, repeated separators ignored, links not resolved.
bool same_config_path(const std::filesystem::path& a, const std::filesystem::path& b);

// How reading a config for exec went. A file that is not valid UTF-8 is
// read line by line (lines end at a line feed): a line that is not valid
// UTF-8 is skipped and named ("{file name} line {n}: not UTF-8, skipped",
// even when quiet) and the others run, so one bad byte never costs a whole
// file of settings.
enum class ConfigRead { whole, lines_skipped, missing, failed };

// Which failures to read a file print "couldn't exec {path}: {reason}".
enum class ExecNotice { none, unless_missing, all };

// Watches the file and puts its commands at the front of the buffer; runs
// nothing.
ConfigRead exec_file_reading(Console& console, const std::filesystem::path& path, ExecNotice notice);

// exec_file_reading, telling only whether the file was read (bad lines
// skipped or not); unless quiet, a failure prints "couldn't exec {path}:
// {reason}".
bool exec_file(Console& console, const std::filesystem::path& path, bool quiet);

// A config the program runs at start-up, by name: quiet about a missing
// file only, so a file that is there and cannot be read says why.
ConfigRead exec_start_config(Console& console, std::string_view name);

// Keeps a config that could not be read whole out of the way of the next
// write: renamed to its path with ".bad" added (replacing an older one).
// Returns the new path, or the error of the rename.
Result<std::filesystem::path> keep_bad_config(const std::filesystem::path& path);

// Quietly queues a config by name; the commands run at the next run.
bool exec_config(Console& console, std::string_view name);

// Quietly queues a config by name and runs the buffer at once.
std::vector<GameCommand> exec_config_now(Console& console, std::string_view name, Instant now);

// One frame of the console: counts a `wait` down, executes watched files
// that changed on disk (at most every watch_check_interval), runs the buffer.
std::vector<GameCommand> console_frame(Console& console, Instant now);

// Replaces a config's content without ever leaving half a file, and without
// the watcher taking the program's own write for an outside change. The text
// written is valid UTF-8 (malformed bytes as U+FFFD), so a reader never
// refuses what the program wrote.
Status write_config_file(Console& console, std::string_view name, std::string_view bytes);

// The names (without extension) of the .cfg files of the folder, sorted by
// bytes; an unreadable folder gives none.
std::vector<std::string> list_configs(const std::filesystem::path& cfg_folder);

}  // namespace varlo
