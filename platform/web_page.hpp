#pragma once

// Opening a web page in the player's default browser: the desktop's opener
// (xdg-open) started with the address as its one argument, no shell in
// between, and not waited for. Entry point: open_web_page.
//
// The opener also opens local files and starts programs for some addresses:
// callers hand it only addresses they have checked.

#include <cstdint>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// Starts the opener for `address`; its process id, or the system's text
// when it could not be started.
Result<std::uint32_t> open_web_page(std::string_view address);

}  // namespace varlo
