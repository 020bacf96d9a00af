/*
 * Sorts the command line into launch options and a remainder. The reader copies the arguments, and
 * each step erases from that copy what it recognises, so whatever survives is the input for the
 * console text. Building that text is a separate call, made by start-up once the configs have run.
 */
#include "varlo/main/app/launch_options.hpp"

#include <algorithm>

#include "common/command_line.hpp"
#include "platform/int_argument.hpp"

namespace varlo {

namespace {

// Removes every argument equal to `flag`; whether there was one.
bool take_every(std::vector<std::string>& arguments, std::string_view flag) {
    return std::erase(arguments, flag) > 0;
}

void take_menu(std::vector<std::string>& arguments, LaunchOptions& options) {
    const auto menu = std::ranges::find(arguments, "--menu");
    if (menu == arguments.end()) return;
    options.menu_requested = true;
    const auto at = static_cast<std::size_t>(menu - arguments.begin());
    ArgumentCursor cursor{arguments, at + 1};
    bool error = false;
    std::array<std::int32_t, 4> numbers{};
    std::size_t read = 0;
    for (; read < numbers.size(); ++read) {
        std::optional<std::int32_t> number = next_int_argument(cursor, error);
        if (!number) break;
        numbers[read] = *number;
    }
    const auto first = arguments.begin() + static_cast<std::ptrdiff_t>(at);
    // Given "--menu 10 20 300 400" the rectangle is set and five arguments go; given "--menu 10 20
    // 0 400" the width fails, so the four numbers stay in the rest.
    if (read == numbers.size() && numbers[2] > 0 && numbers[3] > 0) {
        options.menu_rect = MenuRect{numbers[0], numbers[1], numbers[2], numbers[3]};
        arguments.erase(first, first + 5);
    } else {
        arguments.erase(first);
    }
}

}  // namespace

ReadLaunchOptions read_launch_options(std::span<const std::string> arguments) {
    ReadLaunchOptions read;
    read.rest.assign(arguments.begin(), arguments.end());
    // Runs before the flags go, so that removing one cannot bring numbers up behind "--menu".
    take_menu(read.rest, read.options);
    read.options.handed_over = take_every(read.rest, "--handed-over");
    read.options.console_open = take_every(read.rest, "-console");
    return read;
}

std::string client_command_text(std::span<const std::string> arguments) {
    std::vector<std::string> kept;
    for (const std::string& argument : arguments) {
        if (!argument.contains('"')) kept.push_back(argument);
    }
    return command_line_text(kept);
}

}  // namespace varlo
