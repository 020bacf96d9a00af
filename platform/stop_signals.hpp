#pragma once

// The system's requests to stop the program (SIGTERM, and SIGINT from the
// terminal's interrupt key) turned into a flag the main loop reads once a
// pass, so that the program stops the same orderly way as by its own
// command. A second request ends the program at once, for an operator whose
// orderly stop hangs. Entry points: catch_stop_signals once at start,
// stop_signal_received from the main loop.

#include <optional>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// From now on the first SIGTERM or SIGINT is only noted; the next one ends
// the process as that signal does by default. The failure is the system's
// text.
Status catch_stop_signals();

// The name of the first stop signal received ("SIGTERM", "SIGINT"), none
// while none came. Reading it does not clear it.
std::optional<std::string_view> stop_signal_received();

}  // namespace varlo
