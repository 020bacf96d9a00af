/*
 * Turns key presses into changes of the console's input line, open flag and history cursor, which
 * the caller keeps in a ConsoleKeys. console_key takes one event, answers whether it was used, and
 * hands the arrow keys to history_up and history_down, which copy a line of console.history into
 * the input. Commands from a submitted line are appended to the caller's list, behind those
 * already there.
 */
#include "varlo/console_ui/console_keys.hpp"

#include <utility>

namespace varlo {

void history_up(ConsoleKeys& keys, const std::vector<std::string>& history) {
    if (history.empty()) return;
    std::size_t cursor = history.size() - 1;
    // Up stops at the oldest line: with three lines it gives index 2, then 1, 0 and 0 again.
    if (keys.history_cursor) cursor = *keys.history_cursor == 0 ? 0 : *keys.history_cursor - 1;
    // A cursor left over from a longer history (it only grows or drops its
    // oldest lines) is held inside it.
    if (cursor >= history.size()) cursor = history.size() - 1;
    keys.history_cursor = cursor;
    keys.input = history[cursor];
}

void history_down(ConsoleKeys& keys, const std::vector<std::string>& history) {
    if (history.empty()) return;
    if (keys.history_cursor && *keys.history_cursor + 1 < history.size()) {
        keys.history_cursor = *keys.history_cursor + 1;
        keys.input = history[*keys.history_cursor];
        return;
    }
    // Down from the newest line, or with no line picked, leaves an empty input.
    keys.history_cursor.reset();
    keys.input.clear();
}

bool console_key(ConsoleKeys& keys, int virtual_key, bool down, bool repeat, bool loading, Console& console,
                 std::vector<GameCommand>& game_commands, Instant now) {
    if (!down) return false;
    if (virtual_key == console_virtual_key) {
        if (repeat) return false;
        keys.open = !keys.open;
        return true;
    }
    // A running connection attempt lets these keys through even while the console is closed.
    if (!keys.open && !loading) return false;
    switch (virtual_key) {
    case enter_virtual_key: {
        const std::string line = std::exchange(keys.input, std::string());
        auto commands = submit_console_line(console, line, now);
        game_commands.insert(game_commands.end(), commands.begin(), commands.end());
        keys.history_cursor.reset();
        return true;
    }
    case up_virtual_key:
        history_up(keys, console.history);
        return true;
    case down_virtual_key:
        history_down(keys, console.history);
        return true;
    case escape_virtual_key:
        if (loading) {
            auto commands = execute_text(console, "disconnect", now);
            game_commands.insert(game_commands.end(), commands.begin(), commands.end());
        } else {
            keys.open = false;
        }
        return true;
    default:
        return false;
    }
}

}  // namespace varlo
