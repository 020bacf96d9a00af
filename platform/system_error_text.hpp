#pragma once

// The system's own words for an errno value ("No such file or directory"),
// the text that file and thread failures carry.

#include <string>
#include <system_error>

namespace varlo {

inline std::string system_error_text(int error) { return std::generic_category().message(error); }

}  // namespace varlo
