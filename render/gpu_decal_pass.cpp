/*
 * Builds the shadow decals' GL objects, then for each batch refills a vertex buffer and a camera
 * block and issues one draw. The draw works on the set kept in renderer.decals, whose vertex
 * buffer is absent until the first batch with vertices makes it. Both uploads are checked before
 * the pass binds its program, texture or states, so a failed upload returns with nothing to
 * restore.
 */
#include <epoxy/gl.h>

#include "render/decal_pass.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/renderer.hpp"

namespace varlo {

Result<DecalPipeline> create_decal_pipeline() {
    DecalPipeline decals;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::decal);
    if (!program) return failure(program.error());
    decals.program = *program;
    clear_gl_errors();
    // The float counts follow DecalVertex's position, uv and alpha: 6 floats, 24 bytes. A change
    // to one needs the same change in the other.
    decals.input_layout = make_float_layout({3, 2, 1});
    glCreateBuffers(1, &decals.camera);
    // Only storage is set aside here; each draw writes the matrix.
    glNamedBufferData(decals.camera, sizeof(decal_shader::Camera), nullptr, GL_DYNAMIC_DRAW);
    decals.image_sampler = make_linear_clamp_sampler();
    // GL keeps an error until it is read, so this one check covers the creation calls above. The
    // release skips names that are still 0, so it also suits a half-built set.
    if (Status made = gl_call_status("decal pipeline creation"); !made) {
        release_decal_pipeline(decals);
        return failure(made.error());
    }
    return decals;
}

Status draw_decals(Renderer& renderer, const Matrix4& view_proj, const DecalBatch& batch) {
    // A skipped batch counts as success and returns before any GL call.
    if (!batch.vertices || batch.vertices->empty() || batch.texture >= renderer.textures.size()) return {};
    DecalPipeline& decals = renderer.decals;
    const std::span<const std::byte> bytes = std::as_bytes(*batch.vertices);
    Result<std::uint32_t> buffer = ensure_dynamic_buffer(decals.vertices, bytes.size(), BufferBind::vertex);
    if (!buffer) return failure(buffer.error());
    if (Status filled = refill_dynamic_buffer(*buffer, bytes); !filled) return filled;
    const decal_shader::Camera camera{view_proj};
    clear_gl_errors();
    glInvalidateBufferData(decals.camera);
    glNamedBufferSubData(decals.camera, 0, sizeof camera, &camera);
    if (Status written = gl_call_status("glNamedBufferSubData"); !written) return written;
    glBindVertexArray(decals.input_layout);
    glVertexArrayVertexBuffer(decals.input_layout, 0, *buffer, 0, sizeof(DecalVertex));
    glUseProgram(decals.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, decals.camera, 0, sizeof camera);
    glBindSampler(0, decals.image_sampler);
    glBindTextureUnit(0, renderer.ready(renderer.textures[batch.texture]));
    bind_see_through_blend();
    glEnable(GL_DEPTH_TEST);
    // LEQUAL also passes fragments at exactly the depth of the surface they lie on, which LESS
    // would reject.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);  // the decal rasterizer state is the world's
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(batch.vertices->size()));
    // The world's states come back before the error is read, so they are restored after a failed
    // draw too.
    bind_world_states();
    return gl_call_status("glDrawArrays");
}

void release_decal_pipeline(DecalPipeline& decals) {
    if (decals.program != 0) glDeleteProgram(decals.program);
    if (decals.input_layout != 0) glDeleteVertexArrays(1, &decals.input_layout);
    if (decals.camera != 0) glDeleteBuffers(1, &decals.camera);
    if (decals.image_sampler != 0) glDeleteSamplers(1, &decals.image_sampler);
    release_dynamic_buffer(decals.vertices);
    // With all names back at 0, a second release deletes nothing.
    decals = DecalPipeline{};
}

}  // namespace varlo
