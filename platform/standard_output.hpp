#pragma once

// The process's standard output as the console's log: whole lines written
// past interruptions, and a reader that went away never ends the program.

#include <string_view>

namespace varlo {

// Writes every byte unless the output is gone; lines that cannot be written
// are dropped (the console's ring still has them).
void write_to_standard_output(std::string_view bytes);

// A reader that closes its end of a pipe must not kill the program that
// writes to it: the write then fails instead. Safe to call more than once.
void ignore_broken_pipe_signal();

}  // namespace varlo
