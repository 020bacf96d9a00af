#pragma once

#include <istream>
#include <string>

#include "common/channel.hpp"

namespace varlo {

// Sends every line of the stream on the channel, without its line feed (and
// the carriage return before it), until the input ends, fails, holds bytes
// that are not UTF-8, or nobody receives any more; then closes the channel.
// A last line without a line feed is sent whole; empty lines are sent too.
void read_console_lines(std::istream& input, const Channel<std::string>& lines);

// Reads the console from standard input on a thread of its own, which is
// never joined: it may still wait for input when the program ends. A thread
// that cannot be made ends the program.
void start_console_input_thread(Channel<std::string> lines);

}  // namespace varlo
