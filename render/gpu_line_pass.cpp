/*
 * Draws line segments as triangles over the renderer's colour target, testing them against a
 * private copy of its depth. take_line_depth_copy must run before draw_lines, since the copy shows
 * the scene as it stood at that moment and draw_lines draws nothing until one exists. draw_lines
 * expands the segments on the CPU, uploads the vertices and a small uniform block, then draws
 * through a framebuffer that joins the renderer's colour with the copied depth. The GL objects
 * live in renderer.lines, where 0 means not made yet.
 */
#include <epoxy/gl.h>

#include <algorithm>

#include "platform/fatal.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/line_pass.hpp"
#include "render/renderer.hpp"

namespace varlo {

namespace {

// Builds the new texture and framebuffer in full before touching the old pair. On failure `lines`
// keeps its old objects and size, so the next call sees the same mismatch and tries again.
Status remake_depth_copy(LinePipeline& lines, std::uint32_t width, std::uint32_t height) {
    clear_gl_errors();
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (texture == 0) fatal("glCreateTextures gave no texture");
    // Storage made this way can't be resized, hence a new texture for each new size. The format
    // must stay copy-compatible with the renderer's depth texture, because glCopyImageSubData
    // converts nothing.
    glTextureStorage2D(texture, 1, GL_DEPTH_COMPONENT32F, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    Status status = gl_call_status("glTextureStorage2D");
    GLuint framebuffer = 0;
    if (status) {
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, texture, 0);
        status = gl_call_status("glNamedFramebufferTexture");
    }
    if (!status) {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        return status;
    }
    if (lines.copy_framebuffer != 0) glDeleteFramebuffers(1, &lines.copy_framebuffer);
    if (lines.depth_copy != 0) glDeleteTextures(1, &lines.depth_copy);
    lines.depth_copy = texture;
    lines.copy_framebuffer = framebuffer;
    lines.copy_width = width;
    lines.copy_height = height;
    return {};
}

}  // namespace

Result<LinePipeline> create_line_pipeline() {
    LinePipeline lines;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::line);
    if (!program) return failure(program.error());
    lines.program = *program;
    clear_gl_errors();
    // The counts add up to 11 floats a vertex and must agree with LineVertex, whose size is the
    // stride in draw_lines.
    lines.input_layout = make_float_layout({3, 3, 1, 4});
    glCreateBuffers(1, &lines.camera);
    glNamedBufferData(lines.camera, sizeof(line_shader::Camera), nullptr, GL_DYNAMIC_DRAW);
    if (Status made = gl_call_status("line pipeline creation"); !made) {
        // Works on a half-made pipeline, as names still 0 are skipped.
        release_line_pipeline(lines);
        return failure(made.error());
    }
    return lines;
}

Status take_line_depth_copy(Renderer& renderer) {
    LinePipeline& lines = renderer.lines;
    // The copy takes the whole level, so both sizes must match exactly: an 800x600 copy is remade
    // once the renderer is 1024x600.
    if (lines.depth_copy == 0 || lines.copy_width != renderer.width() || lines.copy_height != renderer.height()) {
        if (Status made = remake_depth_copy(lines, renderer.width(), renderer.height()); !made) return made;
    }
    clear_gl_errors();
    glCopyImageSubData(renderer.depth_texture(), GL_TEXTURE_2D, 0, 0, 0, 0, lines.depth_copy, GL_TEXTURE_2D, 0, 0, 0,
                       0, static_cast<GLsizei>(renderer.width()), static_cast<GLsizei>(renderer.height()), 1);
    return gl_call_status("glCopyImageSubData");
}

Status draw_lines(Renderer& renderer, const Matrix4& view_proj, std::span<const LineSegment> segments,
                  float line_width) {
    LinePipeline& lines = renderer.lines;
    if (lines.depth_copy == 0) return {};
    expand_line_segments(view_proj, segments, lines.expanded);
    if (lines.expanded.empty()) return {};
    const std::span<const std::byte> bytes = std::as_bytes(std::span(lines.expanded));
    Result<std::uint32_t> buffer = ensure_dynamic_buffer(lines.vertices, bytes.size(), BufferBind::vertex);
    if (!buffer) return failure(buffer.error());
    if (Status filled = refill_dynamic_buffer(*buffer, bytes); !filled) return filled;
    // Half sizes go to the shader: a 1280x720 target with line width 3 gives {640, 360, 1.5, 0}. A
    // negative width counts as 0.
    const line_shader::Camera camera{view_proj,
                                     {static_cast<float>(renderer.width()) * 0.5f,
                                      static_cast<float>(renderer.height()) * 0.5f, std::max(line_width, 0.0f) * 0.5f,
                                      0.0f}};
    clear_gl_errors();
    // Giving up the old contents lets the driver write without waiting for earlier draws that
    // still read them.
    glInvalidateBufferData(lines.camera);
    glNamedBufferSubData(lines.camera, 0, sizeof camera, &camera);
    if (Status written = gl_call_status("glNamedBufferSubData"); !written) return written;
    // Our colour target with the copy's depth; the colour is attached each
    // time since a resize may have made it anew.
    glNamedFramebufferTexture(lines.copy_framebuffer, GL_COLOR_ATTACHMENT0, renderer.colour_texture(), 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, lines.copy_framebuffer);
    glBindVertexArray(lines.input_layout);
    glVertexArrayVertexBuffer(lines.input_layout, 0, *buffer, 0, sizeof(LineVertex));
    glUseProgram(lines.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, lines.camera, 0, sizeof camera);
    bind_see_through_blend();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Lines are tested but write no depth, so they don't hide one another and the copy stays as
    // taken.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lines.expanded.size()));
    // The world's states and framebuffer come back before the error check, so a failed draw
    // restores them too. The returns further up leave before any of this is bound.
    bind_world_states();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());
    return gl_call_status("glDrawArrays");
}

void release_line_pipeline(LinePipeline& lines) {
    if (lines.program != 0) glDeleteProgram(lines.program);
    if (lines.input_layout != 0) glDeleteVertexArrays(1, &lines.input_layout);
    if (lines.camera != 0) glDeleteBuffers(1, &lines.camera);
    if (lines.copy_framebuffer != 0) glDeleteFramebuffers(1, &lines.copy_framebuffer);
    if (lines.depth_copy != 0) glDeleteTextures(1, &lines.depth_copy);
    release_dynamic_buffer(lines.vertices);
    lines = LinePipeline{};
}

}  // namespace varlo
