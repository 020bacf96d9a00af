#pragma once

// The console's output: every printed line goes whole to standard output in
// one write and into the console's ring of recent lines.

#include <string>
#include <string_view>

#include "common/console.hpp"

namespace varlo {

// Writes the line and a line feed to standard output in one write, so a pipe
// reader gets whole lines (made terminal-safe first when the console asks
// for it), and keeps it in the ring of the newest 1024 lines as it is.
void console_print(Console& console, std::string line);
void console_print_str(Console& console, std::string_view line);

// The same write of one whole line to standard output, kept in no ring: for
// listings a program prints instead of running.
void print_output_line(std::string_view line);

}  // namespace varlo
