/*
 * Paints the UI meshes over the frame and keeps the GPU textures they use. paint_ui drives one
 * frame: it applies texture uploads, gathers the drawable meshes with their clip rectangles, draws
 * them through shared dynamic buffers, and only then frees the textures no longer wanted. The
 * UiPipeline holds the program, samplers, buffers and texture table between frames, and a table
 * entry owns its GL texture until it is replaced, freed or released with the pipeline. Drawing
 * changes much of the GL state, so it ends by restoring the states the world pass relies on.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/fatal.hpp"
#include "render/gpu_states.hpp"
#include "render/gpu_errors.hpp"
#include "render/gpu_program.hpp"
#include "render/renderer.hpp"
#include "render/shader_constants.hpp"
#include "render/ui_pass.hpp"
#include "render/world_pass.hpp"

namespace varlo {

namespace {

void delete_ui_texture(const UiTexture& entry) {
    if (entry.texture != 0) glDeleteTextures(1, &entry.texture);
}

// Position and uv as floats, the colour as four normalised bytes.
GLuint make_ui_layout() {
    GLuint layout = 0;
    glCreateVertexArrays(1, &layout);
    // The three attributes read from binding 0, so one interleaved buffer of UiVertex feeds them.
    // bind_ui_states attaches that buffer later, because its name is known only at draw time.
    for (GLuint location = 0; location < 3; ++location) {
        glEnableVertexArrayAttrib(layout, location);
        glVertexArrayAttribBinding(layout, location, 0);
    }
    glVertexArrayAttribFormat(layout, 0, 2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, x));
    glVertexArrayAttribFormat(layout, 1, 2, GL_FLOAT, GL_FALSE, offsetof(UiVertex, u));
    glVertexArrayAttribFormat(layout, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(UiVertex, colour));
    return layout;
}

// The texts of a patch that does not lie wholly inside its texture; none
// when it does.
std::optional<std::string> patch_outside(GLuint texture, UiTextureKey key, const UiTextureChange& change) {
    GLint texture_width = 0;
    GLint texture_height = 0;
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_WIDTH, &texture_width);
    glGetTextureLevelParameteriv(texture, 0, GL_TEXTURE_HEIGHT, &texture_height);
    // The caller must have checked that a position is present. A patch 8 wide at x 60 ends at 68
    // and is refused by a texture 64 wide; one that ends exactly at 64 fits.
    const auto [x, y] = *change.position;
    // In 64 bits, so that no position or size can wrap round.
    const bool inside = std::uint64_t{x} + change.image.width <= static_cast<std::uint64_t>(texture_width) &&
                        std::uint64_t{y} + change.image.height <= static_cast<std::uint64_t>(texture_height);
    if (inside) return std::nullopt;
    return fmt::format("ui texture {}/{}: a patch of {} x {} at ({}, {}) reaches outside its {} x {} pixels: dropped",
                       key.owner, key.number, change.image.width, change.image.height, x, y, texture_width,
                       texture_height);
}

// Without a position the change is a whole new texture for the key; with one it is a patch written
// into the existing texture. A patch that does not fit adds a text to `dropped` and still counts
// as success, so it does not stop the frame.
Status apply_texture_change(UiTextureTable& table, UiTextureKey key, const UiTextureChange& change,
                            std::vector<std::string>& dropped) {
    const UiImage& image = change.image;
    if (image.pixels.size() != std::size_t{image.width} * image.height * 4) fatal("ui texture size");
    const auto width = static_cast<GLsizei>(image.width);
    const auto height = static_cast<GLsizei>(image.height);
    clear_gl_errors();
    if (!change.position) {
        GLuint texture = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &texture);
        if (texture == 0) fatal("glCreateTextures gave no texture");
        // This storage cannot be resized once made, so a whole image gets a new texture even when
        // the key already has one.
        glTextureStorage2D(texture, 1, GL_RGBA8, width, height);
        if (Status made = gl_call_status("glTextureStorage2D"); !made) {
            glDeleteTextures(1, &texture);
            return made;
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(texture, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
        if (Status filled = gl_call_status("glTextureSubImage2D"); !filled) {
            glDeleteTextures(1, &texture);
            return filled;
        }
        // The table takes ownership only once the pixels are in; the texture it displaces comes
        // back and is deleted here.
        if (std::optional<UiTexture> old = insert_ui_texture(table, key, {texture, change.filter})) {
            delete_ui_texture(*old);
        }
        return {};
    }
    const auto found = table.find(key);
    if (found == table.end()) return {};
    if (std::optional<std::string> outside = patch_outside(found->second.texture, key, change)) {
        dropped.push_back(std::move(*outside));
        return {};
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(found->second.texture, 0, static_cast<GLint>((*change.position)[0]),
                        static_cast<GLint>((*change.position)[1]), width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.pixels.data());
    return gl_call_status("glTextureSubImage2D");
}

// Every collected mesh's part, one after another, into a buffer mapped with
// its old contents given up.
template <typename Part>
Status fill_mapped(std::uint32_t buffer, std::size_t bytes, const std::vector<const UiMesh*>& meshes, Part part) {
    clear_gl_errors();
    void* mapped = glMapNamedBufferRange(buffer, 0, static_cast<GLsizeiptr>(bytes),
                                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    // A null mapping is a failure either way: GL's own error is passed on when there is one,
    // otherwise a general text stands in.
    if (mapped == nullptr) {
        Status status = gl_call_status("glMapNamedBufferRange");
        return status ? failure("glMapNamedBufferRange failed") : status;
    }
    auto* out = static_cast<std::byte*>(mapped);
    for (const UiMesh* mesh : meshes) {
        const std::span<const std::byte> data = std::as_bytes(std::span(part(*mesh)));
        if (!data.empty()) std::memcpy(out, data.data(), data.size());
        // Meshes lie back to back with no padding, the layout draw_meshes assumes when it adds up
        // its offsets.
        out += data.size();
    }
    // GL_FALSE means the buffer's contents were lost while it was mapped, so nothing may be drawn
    // from it.
    if (glUnmapNamedBuffer(buffer) == GL_FALSE) return failure("glUnmapNamedBuffer failed: contents lost");
    return gl_call_status("glUnmapNamedBuffer");
}

// Sets its states outright instead of relying on what earlier passes left behind. The scissor test
// is only switched on here; draw_meshes sets the rectangle for each mesh.
void bind_ui_states(const Renderer& renderer, const UiPipeline& ui, std::uint32_t vertices, std::uint32_t indices) {
    glBindVertexArray(ui.input_layout);
    glVertexArrayVertexBuffer(ui.input_layout, 0, vertices, 0, sizeof(UiVertex));
    glVertexArrayElementBuffer(ui.input_layout, indices);
    glUseProgram(ui.program);
    glBindBufferRange(GL_UNIFORM_BUFFER, 0, ui.screen_buffer, 0, sizeof(ui_shader::Screen));
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    // Colours are taken as already multiplied by their alpha, so the source is added unscaled.
    // Alpha becomes source x (1 - destination) + destination: 0.5 over 0.5 gives 0.75.
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE);
    glBlendColor(0.0f, 0.0f, 0.0f, 0.0f);
    glDisable(GL_SAMPLE_MASK);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Meshes are layered by draw order alone, so depth is neither tested nor written.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_STENCIL_TEST);
    bind_default_rasterizer();
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, static_cast<GLsizei>(renderer.width()), static_cast<GLsizei>(renderer.height()));
    glDepthRangef(0.0f, 1.0f);
}

// The passes after this one start from the world's states, and the UI's
// sampler must not stay on unit 0.
void unbind_ui_states() {
    bind_world_states();
    glBindSampler(0, 0);
}

// Draws the meshes from one vertex and one index buffer shared by the whole frame. `meshes` and
// `clips` run in parallel: clips[i] belongs to meshes[i]. paint_ui passes at least one mesh, and
// none without indices.
Status draw_meshes(Renderer& renderer, const std::vector<const UiMesh*>& meshes, const std::vector<UiClipRect>& clips,
                   float pixels_per_point) {
    UiPipeline& ui = renderer.ui;
    std::size_t vertex_count = 0;
    std::size_t index_count = 0;
    for (const UiMesh* mesh : meshes) {
        vertex_count += mesh->vertices.size();
        index_count += mesh->indices.size();
    }
    const std::size_t vertex_bytes = vertex_count * sizeof(UiVertex);
    const std::size_t index_bytes = index_count * sizeof(std::uint32_t);
    Result<std::uint32_t> vertices = ensure_dynamic_buffer(ui.vertices, vertex_bytes, BufferBind::vertex);
    if (!vertices) return failure(vertices.error());
    Result<std::uint32_t> indices = ensure_dynamic_buffer(ui.indices, index_bytes, BufferBind::index);
    if (!indices) return failure(indices.error());
    if (Status filled = fill_mapped(
            *vertices, vertex_bytes, meshes, [](const UiMesh& mesh) -> const auto& { return mesh.vertices; });
        !filled) {
        return filled;
    }
    if (Status filled = fill_mapped(
            *indices, index_bytes, meshes, [](const UiMesh& mesh) -> const auto& { return mesh.indices; });
        !filled) {
        return filled;
    }
    // The target's size in points: 1920 pixels at 1.5 pixels per point are 1280 points.
    const ui_shader::Screen screen{{static_cast<float>(renderer.width()) / pixels_per_point,
                                    static_cast<float>(renderer.height()) / pixels_per_point},
                                   {0.0f, 0.0f}};
    if (Status written = write_constant_buffer(ui.screen_buffer, screen); !written) return written;

    bind_ui_states(renderer, ui, *vertices, *indices);
    std::size_t first_index = 0;
    std::size_t base_vertex = 0;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const UiMesh& mesh = *meshes[i];
        if (ui.textures.empty()) break;
        const auto found = ui.textures.find(mesh.texture);
        if (found != ui.textures.end()) {
            // The framebuffer's row 0 is the top of the picture, so the top edge goes to glScissor
            // as it is, without the usual flip.
            const auto [left, top, right, bottom] =
                ui_scissor_rect(clips[i], pixels_per_point, renderer.width(), renderer.height());
            if (right > left && bottom > top) {
                glScissor(left, top, right - left, bottom - top);
                glBindTextureUnit(0, found->second.texture);
                glBindSampler(0, found->second.sampler == UiFilter::linear ? ui.linear_sampler : ui.nearest_sampler);
                // Indices count from their own mesh's first vertex, so base_vertex shifts them.
                // After a first mesh of 4 vertices and 6 indices, the second is drawn from byte
                // offset 24 with 4 added to each index.
                glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT,
                                         reinterpret_cast<const void*>(
                                             first_index * sizeof(std::uint32_t)),  // an offset into the index buffer
                                         static_cast<GLint>(base_vertex));
            }
        }
        // The offsets advance for skipped meshes too, since fill_mapped copied their data as well.
        first_index += mesh.indices.size();
        base_vertex += mesh.vertices.size();
    }
    // Called before the status is read, so the world's states come back even when a draw raised an
    // error.
    unbind_ui_states();
    return gl_call_status("glDrawElementsBaseVertex");
}

}  // namespace

// The caller owns the sampler. The minifying filters name mipmaps, but the UI's textures are made
// with one level, so level 0 is what gets sampled.
Result<std::uint32_t> create_ui_sampler(UiFilter filter) {
    clear_gl_errors();
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    if (sampler == 0) fatal("glCreateSamplers gave no sampler");
    const GLint min_filter = filter == UiFilter::linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    const GLint mag_filter = filter == UiFilter::linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, min_filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, mag_filter);
    for (const GLenum axis : std::array<GLenum, 3>{GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
        glSamplerParameteri(sampler, axis, GL_CLAMP_TO_EDGE);
    }
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, 0.0f);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(sampler, GL_TEXTURE_MAX_LOD, FLT_MAX);
    const std::array<float, 4> border{0.0f, 0.0f, 0.0f, 0.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border.data());
    if (Status made = gl_call_status("ui sampler creation"); !made) {
        glDeleteSamplers(1, &sampler);
        return failure(made.error());
    }
    return sampler;
}

// Replaces the whole record. Invalidating first lets the driver hand out fresh storage instead of
// waiting for draws that still read the old contents. The buffer must be at least as large as the
// record.
Status write_constant_buffer(std::uint32_t buffer, std::span<const std::byte> record) {
    clear_gl_errors();
    glInvalidateBufferData(buffer);
    glNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(record.size()), record.data());
    return gl_call_status("glNamedBufferSubData");
}

// Returns the entry that was displaced, if there was one, and leaves its GL texture alive:
// deleting it is the caller's job.
std::optional<UiTexture> insert_ui_texture(UiTextureTable& table, UiTextureKey key, UiTexture texture) {
    auto [entry, added] = table.try_emplace(key, texture);
    if (added) return std::nullopt;
    return std::exchange(entry->second, texture);
}

// Turns a clip rectangle in points into the pixel edges left, top, right and bottom, each clamped
// to the target. At 1.5 pixels per point a left edge of 10.5 becomes 15.75 and then 16. A clip
// wholly outside the target collapses to an empty rectangle, which draw_meshes skips.
std::array<std::int32_t, 4> ui_scissor_rect(const UiClipRect& clip, float pixels_per_point, std::uint32_t width,
                                            std::uint32_t height) {
    const auto scaled = [&](float value, std::uint32_t limit) {
        const float rounded = std::round(value * pixels_per_point);  // halves away from zero
        return static_cast<std::int32_t>(std::clamp(rounded, 0.0f, static_cast<float>(limit)));
    };
    return {scaled(clip[0], width), scaled(clip[1], height), scaled(clip[2], width), scaled(clip[3], height)};
}

Result<UiPipeline> create_ui_pipeline() {
    UiPipeline ui;
    Result<std::uint32_t> program = link_shader_program(ShaderProgram::ui);
    if (!program) return failure(program.error());
    ui.program = *program;
    clear_gl_errors();
    ui.input_layout = make_ui_layout();
    glCreateBuffers(1, &ui.screen_buffer);
    glNamedBufferData(ui.screen_buffer, sizeof(ui_shader::Screen), nullptr, GL_DYNAMIC_DRAW);
    if (Status made = gl_call_status("ui pipeline creation"); !made) {
        // Names not made yet are still 0, so a half-built pipeline can go through the ordinary
        // release.
        release_ui_pipeline(ui);
        return failure(made.error());
    }
    for (const auto& [filter, slot] :
         {std::pair{UiFilter::linear, &ui.linear_sampler}, std::pair{UiFilter::nearest, &ui.nearest_sampler}}) {
        Result<std::uint32_t> sampler = create_ui_sampler(filter);
        if (!sampler) {
            release_ui_pipeline(ui);
            return failure(sampler.error());
        }
        *slot = *sampler;
    }
    return ui;
}

// Texture changes are applied even without a target, so the table keeps up while the targets are
// missing; only the drawing is skipped.
Status paint_ui(Renderer& renderer, std::vector<UiClippedPrimitive>& primitives, UiTextureChanges& changes,
                float pixels_per_point) {
    UiPipeline& ui = renderer.ui;
    const bool has_target = renderer.has_targets();
    if (has_target) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());

    // The containers are emptied on every path; their storage stays for the
    // next frame.
    struct Emptied {
        std::vector<UiClippedPrimitive>& primitives;
        UiTextureChanges& changes;
        // Runs at each return, early failures included. changes.dropped is left alone, so its
        // texts outlive the call.
        ~Emptied() {
            primitives.clear();
            changes.set.clear();
            changes.free.clear();
        }
    } emptied{primitives, changes};

    for (const auto& [key, list] : changes.set) {
        for (const UiTextureChange& change : list) {
            if (Status applied = apply_texture_change(ui.textures, key, change, changes.dropped); !applied) {
                return applied;
            }
        }
    }

    if (has_target) {
        std::vector<const UiMesh*> meshes;
        std::vector<UiClipRect> clips;
        for (const UiClippedPrimitive& primitive : primitives) {
            const UiMesh* mesh = std::get_if<UiMesh>(&primitive.primitive);
            if (mesh == nullptr || mesh->indices.empty()) continue;
            // The pointer leads into `primitives`, which must not change until the meshes are
            // drawn; `emptied` clears it only on return.
            meshes.push_back(mesh);
            clips.push_back(primitive.clip);
        }
        if (!meshes.empty()) {
            if (Status drawn = draw_meshes(renderer, meshes, clips, pixels_per_point); !drawn) return drawn;
        }
    }

    // Freed after drawing, because this frame's meshes may still use these textures. A key that is
    // not in the table is skipped.
    for (const UiTextureKey& key : changes.free) {
        const auto found = ui.textures.find(key);
        if (found == ui.textures.end()) continue;
        delete_ui_texture(found->second);
        ui.textures.erase(found);
    }
    return {};
}

void release_ui_pipeline(UiPipeline& ui) {
    if (ui.program != 0) glDeleteProgram(ui.program);
    if (ui.input_layout != 0) glDeleteVertexArrays(1, &ui.input_layout);
    if (ui.screen_buffer != 0) glDeleteBuffers(1, &ui.screen_buffer);
    if (ui.linear_sampler != 0) glDeleteSamplers(1, &ui.linear_sampler);
    if (ui.nearest_sampler != 0) glDeleteSamplers(1, &ui.nearest_sampler);
    release_dynamic_buffer(ui.vertices);
    release_dynamic_buffer(ui.indices);
    for (const auto& [key, entry] : ui.textures) delete_ui_texture(entry);
    ui = UiPipeline{};
}

}  // namespace varlo
