/*
 * Draws a list of textured models in one call, packing their vertices and indices into two shared
 * buffers. draw_models uploads everything first, works out where each model's part starts, then
 * draws outlines, ordinary models and additive models in that order. Each draw rewrites the one
 * uniform block through write_camera just before its draw call, so the calls must stay paired.
 * Depth, blend and rasterizer settings are global GL state, which is why the caller passes in the
 * rasterizer to return to after the outlines.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>

#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/model_pass.hpp"
#include "render/renderer.hpp"

namespace varlo {

namespace {

// Where one model's part of the shared buffers begins, counted in elements, not bytes. After a
// first model with 4 vertices and 6 indices, the second has base_vertex 4 and first_index 6.
struct DrawOffsets {
    std::size_t base_vertex = 0;
    std::size_t first_index = 0;
};

// Runs once per draw on the same buffer. GL keeps commands in order, so earlier draws still see
// their own values, and the invalidation lets the driver use fresh memory instead of waiting for
// them.
Status write_camera(const ModelPipeline& models, const model_shader::Camera& camera) {
    glInvalidateBufferData(models.camera);
    glNamedBufferSubData(models.camera, 0, sizeof camera, &camera);
    return gl_call_status("glNamedBufferSubData");
}

// Every draw's geometry after the one before it, the old contents given up.
template <typename Element, typename Member>
Status upload(DynamicBuffer& slot, BufferBind bind, std::span<const ModelDraw> draws, std::size_t count,
              Member member) {
    // `count` must be the sum of the chosen list's sizes over all draws, or the writes below would
    // run past the buffer.
    Result<std::uint32_t> buffer = ensure_dynamic_buffer(slot, count * sizeof(Element), bind);
    if (!buffer) return failure(buffer.error());
    clear_gl_errors();
    glInvalidateBufferData(*buffer);
    std::size_t offset = 0;
    for (const ModelDraw& draw : draws) {
        const std::vector<Element>& list = draw.*member;
        // An empty list adds nothing here and nothing to the running offsets in draw_models, so
        // the two stay in step.
        if (list.empty()) continue;
        glNamedBufferSubData(*buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(list.size() * sizeof(Element)),
                             list.data());
        offset += list.size() * sizeof(Element);
    }
    if (Status written = gl_call_status("glNamedBufferSubData"); !written) return written;
    return {};
}

// The caller must have checked the texture index and that there are indices, and have bound the
// program, layout and uniform range.
Status draw_one(const Renderer& renderer, const ModelDraw& draw, const DrawOffsets& at,
                const model_shader::Camera& camera) {
    if (Status written = write_camera(renderer.models, camera); !written) return written;
    glBindTextureUnit(0, renderer.ready(renderer.textures[draw.texture]));
    // GL wants the start in bytes, passed as a pointer: first_index 6 becomes 24. It then adds
    // base_vertex to each index, so with a base of 4 a model's own index 2 reads vertex 6, and
    // models can number their vertices from 0.
    const auto first_byte = static_cast<std::uintptr_t>(at.first_index * sizeof(std::uint32_t));
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(draw.indices.size()), GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(first_byte), static_cast<GLint>(at.base_vertex));
    return gl_call_status("glDrawElementsBaseVertex");
}

}  // namespace

// With culling off the face to cull is left as it was, since GL ignores it then. The winding is
// set either way.
void bind_rasterizer(const RasterizerState& state) {
    if (state.cull) {
        glEnable(GL_CULL_FACE);
        glCullFace(state.cull_front ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    // Winding is named as the target shows it; under the renderer's clip
    // control GL judges it the same way, so the names carry over.
    glFrontFace(state.front_clockwise ? GL_CW : GL_CCW);
}

Result<ModelPipeline> create_model_pipeline() {
    ModelPipeline models;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::model);
    if (!program) return failure(program.error());
    models.program = *program;
    clear_gl_errors();
    // Eight floats a vertex, which must agree with ModelDrawVertex, the stride used in
    // draw_models.
    models.input_layout = make_float_layout({3, 3, 2});
    glCreateBuffers(1, &models.camera);
    glNamedBufferData(models.camera, sizeof(model_shader::Camera), nullptr, GL_DYNAMIC_DRAW);
    models.skin_sampler = make_linear_repeat_sampler();
    if (Status made = gl_call_status("model pipeline creation"); !made) {
        release_model_pipeline(models);
        return failure(made.error());
    }
    return models;
}

Status draw_models(Renderer& renderer, const Matrix4& view_proj, std::span<const ModelDraw> draws,
                   std::array<float, 2> outline_offset, const RasterizerState& restore) {
    std::size_t vertex_count = 0;
    std::size_t index_count = 0;
    for (const ModelDraw& draw : draws) {
        vertex_count += draw.vertices.size();
        index_count += draw.indices.size();
    }
    // Nothing to draw counts as success and leaves the GL state untouched.
    if (vertex_count == 0) return {};
    ModelPipeline& models = renderer.models;
    if (Status up = upload<ModelDrawVertex>(models.vertices, BufferBind::vertex, draws, vertex_count,
                                            &ModelDraw::vertices);
        !up) {
        return up;
    }
    if (index_count > 0) {
        if (Status up = upload<std::uint32_t>(models.indices, BufferBind::index, draws, index_count,
                                              &ModelDraw::indices);
            !up) {
            return up;
        }
    }

    // The layout remembers its buffers, so they are attached again on each call in case
    // ensure_dynamic_buffer handed out different ones.
    glBindVertexArray(models.input_layout);
    glVertexArrayVertexBuffer(models.input_layout, 0, models.vertices.buffer, 0, sizeof(ModelDrawVertex));
    glVertexArrayElementBuffer(models.input_layout, models.indices.buffer);
    glUseProgram(models.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, models.camera, 0, sizeof(model_shader::Camera));
    glBindSampler(0, models.skin_sampler);

    std::vector<DrawOffsets> offsets;
    offsets.reserve(draws.size());
    DrawOffsets running;
    // Runs over every draw, even those skipped later, because upload packed them all. Leaving one
    // out would shift the models after it.
    for (const ModelDraw& draw : draws) {
        offsets.push_back(running);
        running.base_vertex += draw.vertices.size();
        running.first_index += draw.indices.size();
    }
    // A draw whose texture index is out of range, such as 5 with five textures loaded, is skipped
    // without an error.
    auto drawable = [&](const ModelDraw& draw) {
        return draw.texture < renderer.textures.size() && !draw.indices.empty();
    };

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);

    // A first offset of 0 turns outlines off, as render_preview does. `restore` is then not used,
    // so the caller's rasterizer must already be bound.
    if (outline_offset[0] > 0.0f) {
        bind_rasterizer(outline_rasterizer);
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const ModelDraw& draw = draws[i];
            if (!drawable(draw) || !draw.outline || draw.additive) continue;
            // The 1 in the last group is set for outline draws alone. Of `bright` only its
            // presence is passed here, not its colour.
            const model_shader::Camera camera{
                view_proj, {0, 0, 0, draw.bright ? 1.0f : 0.0f}, {outline_offset[0], outline_offset[1], 1, 0}};
            if (Status drawn = draw_one(renderer, draw, offsets[i], camera); !drawn) return drawn;
        }
        bind_rasterizer(restore);
    }

    // Additive models wait until all the others are drawn, so they add to finished colours and are
    // hidden by nearer surfaces. The first round sets no blend state and runs with the caller's.
    for (const bool additive : {false, true}) {
        if (additive) {
            glEnable(GL_BLEND);
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Colour is summed, 0.3 over 0.5 giving 0.8, while the target's alpha stays as it was.
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        }
        for (std::size_t i = 0; i < draws.size(); ++i) {
            const ModelDraw& draw = draws[i];
            if (!drawable(draw) || draw.additive != additive) continue;
            // The fourth value of the bright group tells a black bright colour from none at all.
            // Darkness is held to 0..1, so 1.5 is sent as 1.
            const model_shader::Camera camera{
                view_proj,
                draw.bright ? Float4{(*draw.bright)[0], (*draw.bright)[1], (*draw.bright)[2], 1} : Float4{0, 0, 0, 0},
                {0, 0, 0, std::clamp(draw.darkness, 0.0f, 1.0f)}};
            if (Status drawn = draw_one(renderer, draw, offsets[i], camera); !drawn) {
                // A failure in the additive round must not leave blending on for later passes.
                glDisable(GL_BLEND);
                return drawn;
            }
        }
    }
    glDisable(GL_BLEND);
    return {};
}

void release_model_pipeline(ModelPipeline& models) {
    if (models.program != 0) glDeleteProgram(models.program);
    if (models.input_layout != 0) glDeleteVertexArrays(1, &models.input_layout);
    if (models.camera != 0) glDeleteBuffers(1, &models.camera);
    if (models.skin_sampler != 0) glDeleteSamplers(1, &models.skin_sampler);
    release_dynamic_buffer(models.vertices);
    release_dynamic_buffer(models.indices);
    models = ModelPipeline{};
}

}  // namespace varlo
