#pragma once

// The launcher's one way to give up: the text and a newline to standard
// error (nowhere when there is none), then exit code 1 through
// end_process, so that no static destructor runs under a worker thread.
// Entry point: fatal_error.

#include <string_view>

namespace varlo {

[[noreturn]] void fatal_error(std::string_view text);

}  // namespace varlo
