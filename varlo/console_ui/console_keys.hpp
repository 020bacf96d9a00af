#pragma once

// What the console's keys do to the input line and its open flag, for the
// main loop's key step: the console key flips the console (repeats
// ignored); while the console shows, Enter submits the line, Up and Down
// walk the typed-line history, Escape cancels a connection attempt or
// closes the console.
// Entry points: ConsoleKeys, console_key, history_up, history_down.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/console.hpp"

namespace varlo {

inline constexpr int console_virtual_key = 192;
inline constexpr int enter_virtual_key = 13;
inline constexpr int up_virtual_key = 38;
inline constexpr int down_virtual_key = 40;
inline constexpr int escape_virtual_key = 27;

// The client's console state kept between frames.
struct ConsoleKeys {
    bool open = false;
    std::string input;
    std::optional<std::size_t> history_cursor;
};

// One key event; `loading` while a connection attempt runs. Returns
// whether the console used the key. The game commands it yields join
// `game_commands`.
bool console_key(ConsoleKeys& keys, int virtual_key, bool down, bool repeat, bool loading, Console& console,
                 std::vector<GameCommand>& game_commands, Instant now);

void history_up(ConsoleKeys& keys, const std::vector<std::string>& history);
void history_down(ConsoleKeys& keys, const std::vector<std::string>& history);

}  // namespace varlo
