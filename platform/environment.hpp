#pragma once

// Setting the process's environment variables. Entry point:
// set_environment_variable.

#include <string>

#include "platform/result.hpp"

namespace varlo {

// Sets (or replaces) one variable. Call it only while the process has a
// single thread: changing the environment while another thread reads it is
// a data race in the C library.
Status set_environment_variable(const std::string& name, const std::string& value);

}  // namespace varlo
