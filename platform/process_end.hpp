#pragma once

// Ending a program that may leave worker threads running: the C library's
// buffered output is flushed and the process ends at once, without running
// static destructors or atexit handlers under threads that still use the
// objects they would destroy. Entry point: end_process.

namespace varlo {

[[noreturn]] void end_process(int exit_code);

}  // namespace varlo
