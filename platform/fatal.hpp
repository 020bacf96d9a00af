#pragma once

// The one way the programs end on a broken invariant or on a system facility
// they cannot run without: `fatal(text)` writes the text and a line break to
// standard error and aborts, so a debugger or core dump stops right there.
// Never for anything outside input can cause: that is refused with a Result
// or dropped.

#include <string_view>

namespace varlo {

[[noreturn]] void fatal(std::string_view text);

}  // namespace varlo
