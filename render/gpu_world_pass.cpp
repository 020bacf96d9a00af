/*
 * Manages the GL side of the world: the static mesh, its lightmaps, the camera constants and the
 * shader programs. create_world_pipeline makes the lasting objects, upload_world swaps in geometry
 * and lightmaps, update_world_camera refreshes the constants, and world_program_for picks the
 * program for a look. The objects live in WorldPipeline, where a GL name of 0 means that the
 * object does not exist; the release and failure paths depend on that.
 */
#include <epoxy/gl.h>

#include <cstddef>
#include <utility>

#include "platform/fatal.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/gpu_states.hpp"
#include "render/renderer.hpp"
#include "render/world_pass.hpp"

namespace varlo {

namespace {

constexpr std::size_t lightmap_rgba_bytes = std::size_t{lightmap_side} * lightmap_side * 4;

// Packs the pages of the expected size into one texture array, a layer for each, widening three
// bytes a texel to four with an opaque alpha. Returns 0, which is not a failure, when there is no
// layer to make.
Result<GLuint> make_lightmap_array(std::span<const std::vector<std::uint8_t>> pages) {
    std::vector<std::uint8_t> rgba;
    for (const auto& page : pages) {
        if (page.size() != lightmap_page_bytes) continue;
        for (std::size_t i = 0; i < page.size(); i += 3) {
            rgba.insert(rgba.end(), {page[i], page[i + 1], page[i + 2], 255});
        }
    }
    const auto layers = static_cast<GLsizei>(rgba.size() / lightmap_rgba_bytes);
    if (layers == 0) return GLuint{0};
    clear_gl_errors();
    GLuint array = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &array);
    if (array == 0) fatal("glCreateTextures gave no texture");
    constexpr auto side = static_cast<GLsizei>(lightmap_side);
    glTextureStorage3D(array, 1, GL_RGBA8, side, side, layers);
    Status status = gl_call_status("glTextureStorage3D");
    if (status) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        glTextureSubImage3D(array, 0, 0, 0, 0, side, side, layers, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        status = gl_call_status("glTextureSubImage3D");
    }
    if (!status) {
        glDeleteTextures(1, &array);
        return failure(status.error());
    }
    return array;
}

}  // namespace

Result<WorldPipeline> create_world_pipeline() {
    WorldPipeline world;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::world);
    if (!program) return failure(program.error());
    world.program = *program;
    clear_gl_errors();
    world.input_layout = make_float_layout({3, 3, 3, 3});
    glCreateBuffers(1, &world.camera);
    glNamedBufferData(world.camera, sizeof(world_shader::Camera), nullptr, GL_DYNAMIC_DRAW);
    world.lightmap_sampler = make_linear_clamp_sampler();
    world.repeat_sampler = make_anisotropic_repeat_sampler();
    // One check covers the calls since clear_gl_errors, as GL keeps an error until it is read. The
    // camera buffer has no defined contents until update_world_camera fills it.
    if (Status made = gl_call_status("world pipeline creation"); !made) {
        release_world_pipeline(world);
        return failure(made.error());
    }
    return world;
}

namespace {

// With flags of 0 the contents cannot be rewritten or mapped from the CPU afterwards, so a new
// mesh means new buffers. GL rejects a size of 0, so callers must not pass empty data.
Result<GLuint> stored_buffer(std::span<const std::byte> bytes) {
    clear_gl_errors();
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    if (buffer == 0) fatal("glCreateBuffers gave no buffer");
    glNamedBufferStorage(buffer, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), 0);
    if (Status stored = gl_call_status("glNamedBufferStorage"); !stored) {
        glDeleteBuffers(1, &buffer);
        return failure(stored.error());
    }
    return buffer;
}

// Leaves the lightmaps alone, as upload_world_layout replaces them separately. The names return to
// 0, so a repeated call deletes nothing.
void release_static_mesh(WorldPipeline& world) {
    if (world.static_vertices != 0) glDeleteBuffers(1, &world.static_vertices);
    if (world.static_indexes != 0) glDeleteBuffers(1, &world.static_indexes);
    world.static_vertices = 0;
    world.static_indexes = 0;
    world.static_index_count = 0;
    world.static_kinds = {};
    world.static_layout = {};
}

Status upload_world_layout(Renderer& renderer, std::span<const WorldMeshVertex> vertices,
                           std::span<const std::uint32_t> indexes, WorldMeshLayout layout,
                           std::span<const std::vector<std::uint8_t>> lightmap_pages) {
    WorldPipeline& world = renderer.world;
    Result<GLuint> lightmaps = make_lightmap_array(lightmap_pages);
    if (!lightmaps) return failure(lightmaps.error());
    if (world.lightmaps != 0) glDeleteTextures(1, &world.lightmaps);
    world.lightmaps = *lightmaps;

    // No indexes means no static mesh, which is a valid result; stored_buffer could not take the
    // empty data.
    if (indexes.empty()) {
        release_static_mesh(world);
        return {};
    }
    Result<GLuint> vertex_buffer = stored_buffer(std::as_bytes(vertices));
    if (!vertex_buffer) return failure(vertex_buffer.error());
    Result<GLuint> index_buffer = stored_buffer(std::as_bytes(indexes));
    if (!index_buffer) {
        // Nothing else holds the vertex buffer's name yet, so it would leak without this.
        glDeleteBuffers(1, &*vertex_buffer);
        return failure(index_buffer.error());
    }
    // The old mesh goes only when both new buffers exist, so failing to make either leaves it
    // whole.
    release_static_mesh(world);
    world.static_vertices = *vertex_buffer;
    world.static_indexes = *index_buffer;
    world.static_index_count = static_cast<std::uint32_t>(indexes.size());
    world.static_kinds = world_face_kinds(vertices);
    world.static_layout = std::move(layout);
    return {};
}

}  // namespace

Status upload_world(Renderer& renderer, const WorldMesh& mesh,
                    std::span<const std::vector<std::uint8_t>> lightmap_pages) {
    return upload_world_layout(renderer, mesh.vertices, mesh.indexes, mesh.layout, lightmap_pages);
}

// Takes a plain triangle list without a layout. It becomes one run over all the vertices, marked
// SurfaceSides::both, with the indexes 0, 1, 2 and so on, so the same upload path serves both
// overloads.
Status upload_world(Renderer& renderer, std::span<const WorldMeshVertex> mesh,
                    std::span<const std::vector<std::uint8_t>> lightmap_pages) {
    // Bounds that reach past every view plane yet stay finite, so that no
    // plane's test meets zero times infinity.
    constexpr float everywhere = 1e30f;
    WorldMeshLayout whole;
    whole.runs.push_back(WorldMeshRun{.first = 0,
                                      .count = static_cast<std::uint32_t>(mesh.size()),
                                      .sides = SurfaceSides::both,
                                      .mins = {-everywhere, -everywhere, -everywhere},
                                      .maxs = {everywhere, everywhere, everywhere},
                                      .first_cluster = 0,
                                      .cluster_count = 0,
                                      .front_plane = std::nullopt});
    std::vector<std::uint32_t> in_order(mesh.size());
    for (std::size_t i = 0; i < in_order.size(); ++i) in_order[i] = static_cast<std::uint32_t>(i);
    return upload_world_layout(renderer, mesh, in_order, std::move(whole), lightmap_pages);
}

// Only computes the record and makes no GL calls. Switches travel as 1.0 or 0.0, and an image
// counts only while `textured` is on. `repeats` is the reciprocal of the scale: 64 gives 0.015625.
world_shader::Camera world_camera(const WorldPipeline& world, bool floor_image, bool wall_image,
                                  const Matrix4& view_proj, bool vertex_light, bool textured) {
    world_shader::Camera camera{};
    camera.view_proj = view_proj;
    camera.vertex_light = vertex_light ? 1.0f : 0.0f;
    camera.textured = textured ? 1.0f : 0.0f;
    camera.repeats = 1.0f / world.texture_scale;
    camera.floor_image = textured && floor_image ? 1.0f : 0.0f;
    camera.wall_image = textured && wall_image ? 1.0f : 0.0f;
    camera.floor_tint = {world.floor_tint[0], world.floor_tint[1], world.floor_tint[2], 1.0f};
    camera.wall_tint = {world.wall_tint[0], world.wall_tint[1], world.wall_tint[2], 1.0f};
    return camera;
}

Status update_world_camera(const Renderer& renderer, WorldPipeline& world, const Matrix4& view_proj,
                           bool vertex_light, bool textured) {
    const world_shader::Camera camera = world_camera(world, renderer.floor_texture != 0, renderer.wall_texture != 0,
                                                     view_proj, vertex_light, textured);
    clear_gl_errors();
    glInvalidateBufferData(world.camera);
    glNamedBufferSubData(world.camera, 0, sizeof camera, &camera);
    return gl_call_status("glNamedBufferSubData");
}

// Programs are linked on first use and cached by look. The default look, and any look while
// full_work is set, uses the pipeline's main program. A failed link leaves the slot at 0, so the
// next call tries again.
Result<std::uint32_t> world_program_for(WorldPipeline& world, const WorldLook& look) {
    if (world.full_work || look == WorldLook{}) return world.program;
    // A reference into the table, so the assignment after linking fills the cache.
    std::uint32_t& program = world.look_programs[world_look_index(look)];
    if (program != 0) return program;
    Result<std::uint32_t> linked = link_shader_program(ShaderProgram::world, world_look_defines(look));
    if (!linked) return failure(linked.error());
    program = *linked;
    return program;
}

// unbind_ui_states calls this to undo the UI pass, which turns blending and the scissor on and
// depth off. The depth mask and the scissor also govern glClear, so leftovers would limit a later
// clear as well as the draws.
void bind_world_states() {
    glDisable(GL_BLEND);
    glDisable(GL_SAMPLE_MASK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_STENCIL_TEST);
    bind_default_rasterizer();
    glDisable(GL_SCISSOR_TEST);
}

void release_world_pipeline(WorldPipeline& world) {
    if (world.program != 0) glDeleteProgram(world.program);
    // world_program_for returns the main program without storing it in this table, so it is not
    // deleted twice.
    for (const std::uint32_t program : world.look_programs) {
        if (program != 0) glDeleteProgram(program);
    }
    if (world.input_layout != 0) glDeleteVertexArrays(1, &world.input_layout);
    if (world.camera != 0) glDeleteBuffers(1, &world.camera);
    if (world.lightmap_sampler != 0) glDeleteSamplers(1, &world.lightmap_sampler);
    if (world.repeat_sampler != 0) glDeleteSamplers(1, &world.repeat_sampler);
    release_static_mesh(world);
    if (world.lightmaps != 0) glDeleteTextures(1, &world.lightmaps);
    release_dynamic_buffer(world.extra_triangles);
    world = WorldPipeline{};
}

}  // namespace varlo
