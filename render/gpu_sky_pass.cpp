/*
 * Fills the part of the target that the world left uncovered with the sky. create_sky_pipeline
 * makes the program, uniform buffer and sampler once. draw_sky then writes the block built by
 * sky_block and draws a single triangle, after the world, so that the depth test rejects covered
 * pixels. Without sky faces it draws nothing.
 */
#include <epoxy/gl.h>

#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/matrix_inverse.hpp"
#include "render/renderer.hpp"
#include "render/sky_pass.hpp"

namespace varlo {

Result<SkyPipeline> create_sky_pipeline() {
    SkyPipeline sky;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::sky);
    if (!program) return failure(program.error());
    sky.program = *program;
    clear_gl_errors();
    // A core profile context refuses to draw without a vertex array, so an empty one is kept for a
    // draw that has no attributes.
    glCreateVertexArrays(1, &sky.no_layout);
    glCreateBuffers(1, &sky.sky);
    glNamedBufferData(sky.sky, sizeof(sky_shader::Sky), nullptr, GL_DYNAMIC_DRAW);
    sky.face_sampler = make_top_mip_clamp_sampler();
    if (Status made = gl_call_status("sky pipeline creation"); !made) {
        release_sky_pipeline(sky);
        return failure(made.error());
    }
    return sky;
}

sky_shader::Sky sky_block(const Matrix4& view_proj, float inset, const std::array<float, 3>& tint) {
    sky_shader::Sky block{};
    // The inverse takes clip space positions back to world space.
    block.inverse_view_proj = inverse_matrix(view_proj);
    block.inset = {inset, inset};
    block.tint = {tint[0], tint[1], tint[2], 1.0f};
    return block;
}

Status draw_sky(Renderer& renderer, const Matrix4& view_proj) {
    if (renderer.sky_faces == 0) return {};
    const SkyPipeline& sky = renderer.sky;
    const sky_shader::Sky block = sky_block(view_proj, renderer.sky_inset, sky.tint);
    clear_gl_errors();
    // Lets the driver drop the old contents, so the write need not wait for draws that still read
    // them.
    glInvalidateBufferData(sky.sky);
    glNamedBufferSubData(sky.sky, 0, sizeof block, &block);
    if (Status written = gl_call_status("glNamedBufferSubData"); !written) return written;
    glBindVertexArray(sky.no_layout);
    glUseProgram(sky.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, sky.sky, 0, sizeof block);
    glBindTextureUnit(0, renderer.sky_faces);
    glBindSampler(0, sky.face_sampler);
    glDisable(GL_BLEND);
    glDisable(GL_SAMPLE_MASK);
    // The sky's depth state: the far plane passes where the clear is left.
    glEnable(GL_DEPTH_TEST);
    // The clear leaves depth at 1.0, and a sky at exactly 1.0 would fail GL_LESS.
    glDepthFunc(GL_LEQUAL);
    // Later passes should still find the cleared depth here. begin_frame turns depth writes on
    // again, as its clear needs them.
    glDepthMask(GL_FALSE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return gl_call_status("glDrawArrays");
}

void release_sky_pipeline(SkyPipeline& sky) {
    if (sky.program != 0) glDeleteProgram(sky.program);
    if (sky.no_layout != 0) glDeleteVertexArrays(1, &sky.no_layout);
    if (sky.sky != 0) glDeleteBuffers(1, &sky.sky);
    if (sky.face_sampler != 0) glDeleteSamplers(1, &sky.face_sampler);
    sky = SkyPipeline{};
}

}  // namespace varlo
