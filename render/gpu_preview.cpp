/*
 * Draws models into a square off-screen target whose colour texture the UI shows through its
 * texture table, and reads that picture back on request. The colour texture is known both to
 * renderer.preview and to the table entry under preview_texture_key, so the code compares names
 * before deleting to free it just once. render_preview makes the target when needed, clears it and
 * hands the drawing to draw_models; capture_preview works only after a target exists.
 */
#include <epoxy/gl.h>

#include <fmt/format.h>

#include "render/gpu_errors.hpp"
#include "render/gpu_target.hpp"
#include "render/gpu_states.hpp"
#include "render/preview.hpp"
#include "render/renderer.hpp"

namespace varlo {

namespace {

// `with_colour` is false when the colour texture has been deleted already or still belongs to the
// UI table.
void delete_objects(const PreviewTarget& target, bool with_colour) {
    if (target.framebuffer != 0) glDeleteFramebuffers(1, &target.framebuffer);
    if (target.depth != 0) glDeleteTextures(1, &target.depth);
    if (with_colour && target.colour != 0) glDeleteTextures(1, &target.colour);
}

// The kept target's objects; the colour texture's name goes with the UI
// table's entry when that still holds it.
Result<PreviewTarget> create_preview_target(std::uint32_t side) {
    Result<ColourDepthTarget> made = create_colour_depth_target(side, side);
    if (!made) return failure(made.error());
    return PreviewTarget{made->colour, made->depth, made->framebuffer, side, side};
}

}  // namespace

// Does nothing when the size already fits. Otherwise the new target is made first, so a failure
// keeps the old one, and the new texture can't share a name with the old one in the comparison
// below.
Status ensure_preview_target(Renderer& renderer, std::uint32_t side) {
    if (renderer.preview && renderer.preview->width == side && renderer.preview->height == side) return {};
    Result<PreviewTarget> made = create_preview_target(side);
    if (!made) return failure(made.error());
    const std::optional<UiTexture> replaced =
        insert_ui_texture(renderer.ui.textures, preview_texture_key, UiTexture{made->colour, UiFilter::linear});
    if (replaced && replaced->texture != 0) glDeleteTextures(1, &replaced->texture);
    if (renderer.preview) {
        // Its colour went with the replaced entry when the table still held it.
        const bool colour_deleted = replaced && replaced->texture == renderer.preview->colour;
        // If the preview's colour is 7 and the table held 7, it is gone already; if the table held
        // 9, then 9 was deleted above and 7 goes here.
        delete_objects(*renderer.preview, !colour_deleted);
    }
    renderer.preview = *made;
    return {};
}

Status render_preview(Renderer& renderer, const Matrix4& view_proj, std::span<const ModelDraw> draws,
                      std::array<float, 4> clear) {
    if (Status ready = ensure_preview_target(renderer, preview_side); !ready) return ready;
    const PreviewTarget& target = *renderer.preview;
    clear_gl_errors();
    // The colour texture must not be bound for reading while it is drawn into.
    glBindTextureUnit(0, 0);
    // GL's clears obey these three; the Direct3D clears the passes expect do not.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer);
    glClearBufferfv(GL_COLOR, 0, clear.data());
    const float far_depth = 1.0f;
    glClearBufferfv(GL_DEPTH, 0, &far_depth);
    glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
    glDepthRangef(0.0f, 1.0f);
    bind_default_rasterizer();
    Status drawn = gl_call_status("glClearBufferfv");
    // The zero offset switches outlines off in draw_models, so the rasterizer bound above serves
    // the whole preview.
    if (drawn) drawn = draw_models(renderer, view_proj, draws, {0.0f, 0.0f}, world_rasterizer);
    // Reached after a failed draw as well. The window's framebuffer is bound now, so the caller
    // must bind its own target before drawing on.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return drawn;
}

Result<CapturedFrame> capture_preview(const Renderer& renderer) {
    if (!renderer.preview) return failure("there is no preview to capture before the first one is drawn");
    const PreviewTarget& target = *renderer.preview;
    CapturedFrame frame{target.width, target.height, {}};
    // Four bytes a pixel: a side of 256 takes 262144 bytes. Widening first keeps the product from
    // overflowing 32 bits.
    frame.rgba.resize(std::size_t{target.width} * target.height * 4);
    clear_gl_errors();
    // Rows are packed without gaps, to match the buffer's size; a row length left set elsewhere
    // would space them out.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Row 0 of the texture is the preview's top row.
    glGetTextureImage(target.colour, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(frame.rgba.size()),
                      frame.rgba.data());
    if (Status read = gl_call_status("glGetTextureImage"); !read) return failure(read.error());
    return frame;
}

// Call this while the UI table still has its entries. The colour is left to the table if it holds
// it, but once the entry is gone it is deleted here.
void release_preview_target(Renderer& renderer) {
    if (!renderer.preview) return;
    const auto entry = renderer.ui.textures.find(preview_texture_key);
    const bool table_holds_colour = entry != renderer.ui.textures.end() && entry->second.texture == renderer.preview->colour;
    delete_objects(*renderer.preview, !table_holds_colour);
    renderer.preview.reset();
}

}  // namespace varlo
