#pragma once

// The backend service's own base address, shared by the programs that talk
// to it: the dedicated server lists itself there unless told otherwise, and
// the client signs in there unless told otherwise.

#include <string_view>

namespace varlo {

inline constexpr std::string_view default_master_address = "https://backend.varlo.gg";

}  // namespace varlo
