/*
 * Wraps setenv, overwriting an existing value; an empty name or one containing '=' fails with
 * EINVAL's text.
 */
#include "platform/environment.hpp"

#include <cerrno>
#include <cstdlib>

#include "platform/system_error_text.hpp"

namespace varlo {

Status set_environment_variable(const std::string& name, const std::string& value) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) return failure(system_error_text(errno));
    return {};
}

}  // namespace varlo
