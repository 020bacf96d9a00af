/*
 * Turns GL's stored error flags into Status values. Callers run clear_gl_errors before a group of
 * calls and gl_call_status after it; without the clearing, an older error would be blamed on the
 * call named in the text.
 */
#include "render/gpu_errors.hpp"

#include <epoxy/gl.h>

#include <fmt/format.h>

namespace varlo {

void clear_gl_errors() {
    // Bounded: a lost context can report errors for ever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

std::string gl_error_name(unsigned int error) {
    switch (error) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
        case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
        case GL_CONTEXT_LOST: return "GL_CONTEXT_LOST";
        // An unlisted code stays readable as hex: 9 becomes "GL error 0x0009".
        default: return fmt::format("GL error 0x{:04X}", error);
    }
}

Status gl_call_status(std::string_view call) {
    const GLenum first = glGetError();
    if (first == GL_NO_ERROR) return {};
    // Several flags can be set at once; the others are dropped so that the next check does not
    // report them.
    clear_gl_errors();
    return failure(fmt::format("{} failed: {}", call, gl_error_name(first)));
}

}  // namespace varlo
