#pragma once

// The process's standard output as the console's log: whole lines written
// past interruptions, and a reader that went away never ends the program.

#include <string_view>

namespace varlo {

// Writes every byte unless the output is gone; lines that cannot be written
// are dropped (the console's ring still has them).
void write_to_standard_output(std::string_view bytes);

// A reader that closes its end of a pipe, or a file-size limit (ulimit -f)
// reached by a recording, must not kill the program that writes: the write
// then fails (EPIPE, EFBIG) and the writer reports it. Safe to call more than
// once.
void ignore_write_signals();

}  // namespace varlo
