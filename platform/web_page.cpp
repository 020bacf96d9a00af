/*
 * Copies the address into an owned string and hands it to xdg-open as a single argument.
 */
#include "platform/web_page.hpp"

#include <string>

#include "platform/child_process.hpp"

namespace varlo {

Result<std::uint32_t> open_web_page(std::string_view address) {
    const std::string arguments[] = {std::string(address)};
    return start_unwatched_program("xdg-open", arguments);
}

}  // namespace varlo
