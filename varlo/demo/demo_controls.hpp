#pragma once

// What the demo commands say and do to a playing demo, and the lines the
// client prints or draws about it: the listing of `demo` without a name, the
// "playing" line, `demoseek`, `demospeed`, `demopause`, `demoview` and the
// demo line of the bottom status line. Pure apart from sorted_demo_names,
// which lists the data folder's `demos` and `serverdemos` folders. Entry
// points: sorted_demo_names, demo_names_line, playing_demo_line,
// demo_seek_command, demo_speed_command, demo_pause_command,
// demo_view_command, demo_clock_text, demo_line.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "varlo/demo/playback.hpp"

namespace varlo {

// The names of every demo of both folders in ascending byte order (a name in
// both folders is there twice). A demo is a file named ".vdemo" after at
// least one character, its name valid UTF-8.
std::vector<std::string> sorted_demo_names();

// `demo` without a name: "demos: {}. usage: demo <name>", or the hint when
// there is none.
std::string demo_names_line(std::span<const std::string> names);

// Printed once a demo became the source of play.
std::string playing_demo_line(const Playback& playback);

// The line for a demo command that needs a playing demo when none plays.
inline constexpr std::string_view no_demo_playing_line = "no demo playing (demo <name>)";

// `demoseek <seconds | +n | -n>`: seeks, or returns the line to print.
std::optional<std::string> demo_seek_command(Playback* playback, std::span<const std::string> arguments);

// `demospeed [value]`: the current speed, the range line, or nothing once
// the speed was set.
std::optional<std::string> demo_speed_command(Playback* playback, std::span<const std::string> arguments);

// `demopause`: toggles pausing, or returns the no-demo line.
std::optional<std::string> demo_pause_command(Playback* playback);

enum class DemoView : std::uint8_t { recorded, first, third, free };

// `demoview <mode>`: the mode to carry out, or the line to print. A server
// demo has no recording player to take the view of.
Result<DemoView> demo_view_command(const Playback* playback, bool server_demo, std::span<const std::string> arguments);

// "{}:{:02}": whole minutes, then the seconds in two digits.
std::string demo_clock_text(std::uint64_t time_us);

// "demo {name}  {time} / {length}", then "  x{speed}" when the speed is not
// 1, then "  end" at the length, else "  paused" while paused.
std::string demo_line(const Playback& playback);

}  // namespace varlo
