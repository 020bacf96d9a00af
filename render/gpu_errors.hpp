#pragma once

// GL reports failures through a sticky error flag rather than results:
// clear it before a group of calls, then turn what it says into a text that
// names the call, e.g. "glTextureStorage2D failed: GL_OUT_OF_MEMORY".
// Entry points: clear_gl_errors, gl_call_status, gl_error_name.

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

void clear_gl_errors();

// Success when GL has no error pending, else the text for `call`; the
// pending errors are consumed either way.
Status gl_call_status(std::string_view call);

std::string gl_error_name(unsigned int error);

}  // namespace varlo
