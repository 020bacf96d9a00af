/*
 * Draws one frame's 3D scene into the renderer's own framebuffer, between begin_frame and
 * end_frame. The static map goes first, then the loose world triangles, the sky, the decals, the
 * models and last the lines. Each step tests against or copies the depth left by earlier ones, so
 * the order is part of the result. The first failing step ends the scene and its error goes to the
 * caller. bind_world_pass sets what both world draws share, and each of them then picks its own
 * program.
 */
#include <epoxy/gl.h>

#include "render/gpu_errors.hpp"
#include "render/renderer.hpp"
#include "render/scene.hpp"

namespace varlo {

namespace {

constexpr GLsizei world_vertex_stride = sizeof(WorldMeshVertex);

// Layout, the Camera block at binding 0 of both stages, the lightmap array
// with its sampler on unit 0, the floor and wall images with the repeat
// sampler on units 1 and 2 (an empty slot bound as nothing, which GL samples
// as opaque black, and without the anisotropic sampler), the base states and
// the full viewport. The program is the draw's (use_world_program).
void bind_world_pass(const Renderer& renderer) {
    const WorldPipeline& world = renderer.world;
    glBindVertexArray(world.input_layout);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, world.camera, 0, sizeof(world_shader::Camera));
    glBindTextureUnit(0, world.lightmaps);
    glBindTextureUnit(1, renderer.ready(renderer.floor_texture));
    glBindTextureUnit(2, renderer.ready(renderer.wall_texture));
    glBindSampler(0, world.lightmap_sampler);
    glBindSampler(1, renderer.floor_texture != 0 ? world.repeat_sampler : 0);
    glBindSampler(2, renderer.wall_texture != 0 ? world.repeat_sampler : 0);
    bind_world_states();
    glViewport(0, 0, static_cast<GLsizei>(renderer.width()), static_cast<GLsizei>(renderer.height()));
    glDepthRangef(0.0f, 1.0f);
}

// Picks the program from the kinds of face in the mesh, the lighting and which of the two images
// are loaded. It must run before each world draw, since the static mesh and the extra triangles
// may need different ones.
Status use_world_program(Renderer& renderer, const WorldFaceKinds& kinds, bool vertex_light, bool textured) {
    const WorldLook look =
        world_look_for(kinds, textured, renderer.floor_texture != 0, renderer.wall_texture != 0, vertex_light);
    Result<std::uint32_t> program = world_program_for(renderer.world, look);
    if (!program) return failure(program.error());
    glUseProgram(*program);
    return {};
}

// A map's triangles wind clockwise seen from their front (the side their
// normal faces), which the base states call front, as Direct3D does.
constexpr GLenum map_back_faces = GL_BACK;

// The runs the eye may see, one multi-draw per way of culling; the base
// rasterizer (no culling) is bound again after them.
void draw_static_runs(Renderer& renderer, const SceneInputs& inputs) {
    WorldPipeline& world = renderer.world;
    const WorldRunChoice choice{inputs.eye, world.visible_only, world.cull_faces};
    // Sorts the visible runs into three lists whose order matches the culled array below: cull
    // back faces, cull front faces, cull nothing.
    select_world_runs(world.static_layout, inputs.view_proj, choice, world.frame_stretches);
    const std::array<GLenum, 3> culled{map_back_faces, map_back_faces == GL_FRONT ? GL_BACK : GL_FRONT, GL_NONE};
    for (std::size_t i = 0; i < culled.size(); ++i) {
        const IndexStretches& stretches = world.frame_stretches[i];
        if (stretches.firsts.empty()) continue;
        if (culled[i] == GL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(culled[i]);
        }
        // The vector lives in the pipeline and is refilled for each list, so its memory is reused
        // from frame to frame.
        world.frame_offsets.clear();
        for (const std::int32_t first : stretches.firsts) {
            // With an element buffer bound, GL takes byte offsets in place of pointers. Indexes
            // are 4 bytes, so a run starting at index 300 has offset 1200.
            world.frame_offsets.push_back(
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)));
        }
        glMultiDrawElements(GL_TRIANGLES, stretches.counts.data(), GL_UNSIGNED_INT, world.frame_offsets.data(),
                            static_cast<GLsizei>(stretches.firsts.size()));
    }
    glDisable(GL_CULL_FACE);
}

// Draws this frame's loose triangles without an index buffer, three vertices each. It relies on
// the state bind_world_pass has set. The camera block is written again with its last argument
// false, where the static mesh used true, so this has to come after the static draw.
Status draw_extra_triangles(Renderer& renderer, const SceneInputs& inputs) {
    WorldPipeline& world = renderer.world;
    if (Status camera = update_world_camera(renderer, world, inputs.view_proj, inputs.vertex_light, false); !camera) {
        return camera;
    }
    if (Status used = use_world_program(renderer, world_face_kinds(inputs.world_triangles), inputs.vertex_light, false);
        !used) {
        return used;
    }
    const std::span<const std::byte> bytes = std::as_bytes(inputs.world_triangles);
    Result<std::uint32_t> buffer = ensure_dynamic_buffer(world.extra_triangles, bytes.size(), BufferBind::vertex);
    if (!buffer) return failure(buffer.error());
    if (Status filled = refill_dynamic_buffer(*buffer, bytes); !filled) return filled;
    // This replaces the static mesh's buffer at binding 0 of the shared layout, which is why
    // draw_scene binds the static vertices anew each frame.
    glVertexArrayVertexBuffer(world.input_layout, 0, *buffer, 0, world_vertex_stride);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(inputs.world_triangles.size()));
    return {};
}

}  // namespace

Status draw_scene(Renderer& renderer, const SceneInputs& inputs) {
    if (!renderer.has_targets()) return {};
    // GL keeps errors until they are read, so older ones would be blamed on the world's draws.
    clear_gl_errors();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());
    WorldPipeline& world = renderer.world;
    if (Status camera = update_world_camera(renderer, world, inputs.view_proj, inputs.vertex_light, true); !camera) {
        return camera;
    }
    bind_world_pass(renderer);
    if (world.static_vertices != 0) {
        if (Status used = use_world_program(renderer, world.static_kinds, inputs.vertex_light, true); !used) {
            return used;
        }
        glVertexArrayVertexBuffer(world.input_layout, 0, world.static_vertices, 0, world_vertex_stride);
        // The element buffer belongs to the vertex array, so it stays attached. glDrawArrays
        // ignores it in the extra draw.
        glVertexArrayElementBuffer(world.input_layout, world.static_indexes);
        draw_static_runs(renderer, inputs);
    }
    if (!inputs.world_triangles.empty()) {
        if (Status extra = draw_extra_triangles(renderer, inputs); !extra) return extra;
    }
    if (Status drawn = gl_call_status("the world's draws"); !drawn) return drawn;
    if (Status sky = draw_sky(renderer, inputs.view_proj); !sky) return sky;
    if (Status decals = draw_decals(renderer, inputs.view_proj, inputs.decals); !decals) return decals;
    // Lines need the depth copy, so without lines or without a depth texture both the copy and the
    // line pass are skipped.
    const bool copy_depth = !inputs.lines.empty() && renderer.depth_texture() != 0;
    if (copy_depth) {
        // Taken before the models are drawn, so their depth is not in the copy that the line pass
        // gets.
        if (Status copied = take_line_depth_copy(renderer); !copied) return copied;
    }
    // Clip space is 2 units across, so a width in pixels becomes 2 * width / size. An outline of 3
    // pixels on a 1920 wide target gives 6 / 1920 = 0.003125.
    const std::array<float, 2> outline_offset{2.0f * inputs.outline_width / static_cast<float>(renderer.width()),
                                              2.0f * inputs.outline_width / static_cast<float>(renderer.height())};
    if (Status models = draw_models(renderer, inputs.view_proj, inputs.models, outline_offset, world_rasterizer);
        !models) {
        return models;
    }
    if (copy_depth) {
        if (Status lines = draw_lines(renderer, inputs.view_proj, inputs.lines, inputs.line_width); !lines) {
            return lines;
        }
    }
    return {};
}

}  // namespace varlo
