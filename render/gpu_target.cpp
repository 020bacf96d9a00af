/*
 * Builds and tears down an offscreen target made of two single-level textures and a framebuffer
 * over them. Each stage runs only while the status is still good, and one exit at the end undoes
 * whatever was made, which works because every name starts at 0 and deletion skips 0. The caller
 * owns the names it gets back and must hand them to the delete function.
 */
#include "render/gpu_target.hpp"

#include <epoxy/gl.h>

#include <fmt/format.h>

#include "render/gpu_errors.hpp"

namespace varlo {

Result<ColourDepthTarget> create_colour_depth_target(std::uint32_t width, std::uint32_t height) {
    clear_gl_errors();
    ColourDepthTarget made;
    const auto w = static_cast<GLsizei>(width);
    const auto h = static_cast<GLsizei>(height);
    glCreateTextures(GL_TEXTURE_2D, 1, &made.colour);
    glTextureStorage2D(made.colour, 1, GL_RGBA8, w, h);
    Status status = gl_call_status("glTextureStorage2D");
    if (status) {
        glCreateTextures(GL_TEXTURE_2D, 1, &made.depth);
        glTextureStorage2D(made.depth, 1, GL_DEPTH_COMPONENT32F, w, h);
        status = gl_call_status("glTextureStorage2D");
    }
    if (status) {
        glCreateFramebuffers(1, &made.framebuffer);
        glNamedFramebufferTexture(made.framebuffer, GL_COLOR_ATTACHMENT0, made.colour, 0);
        glNamedFramebufferTexture(made.framebuffer, GL_DEPTH_ATTACHMENT, made.depth, 0);
        status = gl_call_status("glNamedFramebufferTexture");
        // Completeness is a separate question from GL errors: the attachments can be accepted call
        // by call and still not form a framebuffer that can be drawn to.
        const GLenum complete = glCheckNamedFramebufferStatus(made.framebuffer, GL_DRAW_FRAMEBUFFER);
        if (status && complete != GL_FRAMEBUFFER_COMPLETE) {
            status = failure(fmt::format("glCheckNamedFramebufferStatus failed: 0x{:04X}", complete));
        }
    }
    if (!status) {
        delete_colour_depth_target(made);
        return failure(status.error());
    }
    return made;
}

void delete_colour_depth_target(const ColourDepthTarget& target) {
    if (target.framebuffer != 0) glDeleteFramebuffers(1, &target.framebuffer);
    if (target.depth != 0) glDeleteTextures(1, &target.depth);
    if (target.colour != 0) glDeleteTextures(1, &target.colour);
}

}  // namespace varlo
