#pragma once

// What the client's command line asks for: the launcher's menu rectangle,
// the hand-over and console flags, and the console text built from the
// rest. Entry points: read_launch_options, client_command_text. Pure.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varlo {

struct MenuRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;   // at least 1
    std::int32_t height = 0;  // at least 1
    bool operator==(const MenuRect&) const = default;
};

struct LaunchOptions {
    bool menu_requested = false;  // "--menu" was given
    std::optional<MenuRect> menu_rect;
    bool handed_over = false;  // "--handed-over": started by another version to show a demo
    bool console_open = false;  // "-console"
    std::string command_text;  // filled once the configs ran
    bool operator==(const LaunchOptions&) const = default;
};

struct ReadLaunchOptions {
    LaunchOptions options;
    std::vector<std::string> rest;  // the arguments left for the console text
};

// The arguments after the program's path: the first "--menu" with four
// numbers after it (width and height above 0) gives the rectangle and all
// five go; without them only "--menu" goes. Every "--handed-over" and every
// "-console" goes.
ReadLaunchOptions read_launch_options(std::span<const std::string> arguments);

// The console text of the arguments left, as the dedicated server builds
// it, except that an argument holding a double quote is dropped: a quote
// cannot be quoted, and would let a handed-over name run commands.
std::string client_command_text(std::span<const std::string> arguments);

}  // namespace varlo
