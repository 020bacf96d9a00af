/*
 * Runs one full-screen shader pass over the renderer's finished colour. GL gives no defined result
 * when a texture is read while it is drawn into, so draw_post first copies the colour into
 * scene_texture, then draws back into the renderer's framebuffer while sampling that copy. The
 * copy is remade whenever the target's size changes.
 */
#include <epoxy/gl.h>

#include "platform/fatal.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/post_pass.hpp"
#include "render/renderer.hpp"
#include "render/shader_constants.hpp"

namespace varlo {

namespace {

// The old texture is deleted only once the new one has its storage, so a failure leaves `post` as
// it was, old size included.
Status remake_scene_texture(PostPipeline& post, std::uint32_t width, std::uint32_t height) {
    clear_gl_errors();
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (texture == 0) fatal("glCreateTextures gave no texture");
    glTextureStorage2D(texture, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    if (Status stored = gl_call_status("glTextureStorage2D"); !stored) {
        glDeleteTextures(1, &texture);
        return stored;
    }
    if (post.scene_texture != 0) glDeleteTextures(1, &post.scene_texture);
    post.scene_texture = texture;
    post.scene_width = width;
    post.scene_height = height;
    return {};
}

}  // namespace

Result<PostPipeline> create_post_pipeline() {
    PostPipeline post;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::post);
    if (!program) return failure(program.error());
    post.program = *program;
    clear_gl_errors();
    // This vertex array stays empty: a core profile refuses to draw without one bound, even when
    // no attribute is read.
    glCreateVertexArrays(1, &post.no_layout);
    glCreateBuffers(1, &post.post);
    glNamedBufferData(post.post, sizeof(post_shader::Post), nullptr, GL_DYNAMIC_DRAW);
    post.sampler = make_linear_clamp_sampler();
    if (Status made = gl_call_status("post pipeline creation"); !made) {
        release_post_pipeline(post);
        return failure(made.error());
    }
    return post;
}

// Sets each state it depends on and restores none. Blending, depth test, scissor, culling and
// depth clamp are off afterwards, so a later pass must set what it needs.
Status draw_post(Renderer& renderer) {
    if (!renderer.has_targets()) return {};
    PostPipeline& post = renderer.post;
    const std::uint32_t width = renderer.width();
    const std::uint32_t height = renderer.height();
    // A copy of 800x600 no longer fits a 1024x768 target, because the copy below covers the full
    // size of both.
    if (post.scene_texture == 0 || post.scene_width != width || post.scene_height != height) {
        if (Status made = remake_scene_texture(post, width, height); !made) return made;
    }
    clear_gl_errors();
    glCopyImageSubData(renderer.colour_texture(), GL_TEXTURE_2D, 0, 0, 0, 0, post.scene_texture, GL_TEXTURE_2D, 0, 0,
                       0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 1);
    if (Status copied = gl_call_status("glCopyImageSubData"); !copied) return copied;
    const post_shader::Post block{{static_cast<float>(width), static_cast<float>(height)}, {0, 0}};
    glInvalidateBufferData(post.post);
    glNamedBufferSubData(post.post, 0, sizeof block, &block);
    if (Status written = gl_call_status("glNamedBufferSubData"); !written) return written;
    // The target without depth: with the test off GL neither tests nor
    // writes depth.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());
    glBindVertexArray(post.no_layout);
    glUseProgram(post.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, post.post, 0, sizeof block);
    glBindSampler(0, post.sampler);
    glBindTextureUnit(0, post.scene_texture);
    // From here to the depth range, anything an earlier pass may have left on that could drop,
    // clip or mix pixels is reset, so the shader's output replaces the whole target.
    glDisable(GL_BLEND);
    glDisable(GL_SAMPLE_MASK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_CLAMP);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDepthRangef(0.0f, 1.0f);
    // No buffer feeds these three vertices, so only the vertex number tells them apart in the
    // shader.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // Unit 0 is left empty but the sampler stays bound there, so later users bind both, as
    // draw_models does.
    glBindTextureUnit(0, 0);
    return gl_call_status("glDrawArrays");
}

// Resetting the struct to zeros means a second call finds no names left to delete.
void release_post_pipeline(PostPipeline& post) {
    if (post.program != 0) glDeleteProgram(post.program);
    if (post.no_layout != 0) glDeleteVertexArrays(1, &post.no_layout);
    if (post.post != 0) glDeleteBuffers(1, &post.post);
    if (post.sampler != 0) glDeleteSamplers(1, &post.sampler);
    if (post.scene_texture != 0) glDeleteTextures(1, &post.scene_texture);
    post = PostPipeline{};
}

}  // namespace varlo
