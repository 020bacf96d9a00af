#pragma once

// The console record one program's main thread owns: its cvars (by handle),
// registered commands, aliases, the command buffer and its waits, the output
// ring, the typed-line history and the watched config files. Behaviour lives in
// cvar.hpp, command_buffer.hpp, config_files.hpp and output.hpp.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/instant.hpp"

namespace varlo {

// Index of a cvar in its console's list; cvars are never removed or
// reordered, so a handle stays valid for the console's whole life.
using CvarHandle = uint32_t;

struct Cvar {
    std::string name;  // lower-case, unique within the console
    std::string value;
    std::string default_value;
    std::string help;  // empty for a cvar that only `set` created
    float number = 0;  // value read as a number, 0 when it is not one
    bool registered = false;
    bool secret = false;  // its value and default are never shown, echoed or kept in the history
};

// A config file executed so far and its modification time when last seen
// (none while it did not exist).
struct WatchedFile {
    std::filesystem::path path;
    std::optional<std::filesystem::file_time_type> modified;
};

// One command of the buffer: its words, the first being the name as written.
using CommandWords = std::vector<std::string>;

inline constexpr std::size_t output_ring_capacity = 1024;

// The typed lines kept for recall; older ones are forgotten, so a program
// fed lines for as long as it runs does not grow without end.
inline constexpr std::size_t history_capacity = 1024;

// One program's console, owned by its main thread.
struct Console {
    explicit Console(std::filesystem::path cfg_folder, Instant now = Clock::now());

    std::vector<Cvar> cvars;
    std::unordered_map<std::string, CvarHandle> cvar_index;
    std::unordered_map<std::string, std::string> commands;  // name -> help
    std::map<std::string, std::string> aliases;              // name -> command text
    std::deque<CommandWords> command_buffer;
    uint32_t wait_frames = 0;
    std::optional<Instant> wait_until;
    std::deque<std::string> output_lines;  // at most output_ring_capacity, oldest first
    std::vector<std::string> history;  // at most history_capacity, oldest first
    std::filesystem::path cfg_folder;
    std::vector<WatchedFile> watched_files;
    // Position in watched_files by the path's components, so that executing
    // many distinct files stays linear.
    std::unordered_map<std::string, std::size_t> watched_index;
    Instant last_watch_check;
    // Changes whenever a cvar is set or created, to a value no console of
    // this program has had before (see cvar.hpp): what is built from cvars
    // may be kept while the stamp stays the same.
    uint64_t cvar_stamp = 0;
    // Whether standard output gets each line through terminal_safe_line
    // (common/log_text.hpp) rather than as it is: the client's lines quote
    // server texts whole, while the dedicated server escapes the outside
    // parts of its lines itself. The ring keeps lines as they are.
    bool terminal_safe_output = false;

    const Cvar& operator[](CvarHandle handle) const { return cvars.at(handle); }
};

}  // namespace varlo
