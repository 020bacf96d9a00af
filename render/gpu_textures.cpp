/*
 * Uploads RGBA8 pixels from memory into GL textures for the renderer's slots and texture list, and
 * reads the frame's colour target back the other way. A new image is checked against the GPU's
 * size limit, then gets storage and pixels, and only a fully made texture replaces the one in a
 * slot, so a failed upload leaves the old picture in use. A byte count that disagrees with the
 * stated dimensions is fatal, while a refusal by GL comes back as a failed status.
 */
#include <epoxy/gl.h>

#include <algorithm>
#include <bit>

#include <fmt/format.h>

#include "platform/fatal.hpp"
#include "render/gpu_errors.hpp"
#include "render/textures.hpp"

namespace varlo {

namespace {

Status fits_the_gpu(const Renderer& renderer, std::uint32_t width, std::uint32_t height) {
    // The limit is raised to at least 0 before the comparison, since a negative one would turn
    // into a huge unsigned number and let any image through.
    const auto limit = static_cast<std::uint32_t>(std::max(renderer.max_texture_size(), 0));
    if (width > limit || height > limit) {
        return failure(fmt::format("an image of {}x{} exceeds the GPU's limit of {} pixels a side", width, height, limit));
    }
    return {};
}

// Widened before multiplying: with a 64-bit size_t, 65536 x 65536 pixels give 17179869184 bytes
// instead of wrapping in 32 bits.
std::size_t byte_count(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::size_t>(width) * 4 * height;
}

Status set_slot(std::uint32_t& slot, const Renderer& renderer, const std::optional<ImageView>& image) {
    (void)renderer.ready(slot);  // the old one may still be on the mipmap thread
    if (!image) {
        if (slot != 0) glDeleteTextures(1, &slot);
        slot = 0;
        return {};
    }
    // The replacement is made before the old texture goes, so on failure the slot still names a
    // live texture.
    Result<std::uint32_t> made = create_texture(renderer, *image);
    if (!made) return failure(made.error());
    if (slot != 0) glDeleteTextures(1, &slot);
    slot = *made;
    return {};
}

}  // namespace

// The bit width of the longer side is the length of its halving chain: 300 needs 9 bits and has
// the levels 300, 150, 75, 37, 18, 9, 4, 2 and 1. The 1u keeps the count at 1 or more.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

Result<std::uint32_t> create_texture(const Renderer& renderer, const ImageView& image) {
    if (image.rgba.size() != byte_count(image.width, image.height)) fatal("texture size");
    // An image of 0 x 0 with no bytes passes the size check above and ends here as an ordinary
    // failure.
    if (image.width == 0 || image.height == 0) return failure("an image of 0 pixels cannot be a texture");
    if (Status fits = fits_the_gpu(renderer, image.width, image.height); !fits) return failure(fits.error());
    clear_gl_errors();
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (texture == 0) fatal("glCreateTextures gave no texture");
    const auto w = static_cast<GLsizei>(image.width);
    const auto h = static_cast<GLsizei>(image.height);
    glTextureStorage2D(texture, static_cast<GLsizei>(mip_level_count(image.width, image.height)), GL_RGBA8, w, h);
    Status status = gl_call_status("glTextureStorage2D");
    if (status) status = renderer.fill_texture(texture, image);
    if (!status) {
        (void)renderer.ready(texture);
        glDeleteTextures(1, &texture);
        return failure(status.error());
    }
    return texture;
}

Result<TextureId> add_texture(Renderer& renderer, const ImageView& image) {
    Result<std::uint32_t> made = create_texture(renderer, image);
    if (!made) return failure(made.error());
    // The id is the index in this list, so removing an entry from the middle would shift every
    // later id.
    renderer.textures.push_back(*made);
    return renderer.textures.size() - 1;
}

Status set_floor_texture(Renderer& renderer, const std::optional<ImageView>& image) {
    return set_slot(renderer.floor_texture, renderer, image);
}

Status set_wall_texture(Renderer& renderer, const std::optional<ImageView>& image) {
    return set_slot(renderer.wall_texture, renderer, image);
}

Status upload_sky_faces(Renderer& renderer, const std::optional<SkyFaces>& faces) {
    if (!faces) {
        if (renderer.sky_faces != 0) glDeleteTextures(1, &renderer.sky_faces);
        renderer.sky_faces = 0;
        return {};
    }
    const std::size_t size = byte_count(faces->width, faces->height);
    if (size == 0 || std::any_of(faces->faces.begin(), faces->faces.end(),
                                 [&](const auto& face) { return face.size() != size; })) {
        fatal("sky face size");
    }
    if (Status fits = fits_the_gpu(renderer, faces->width, faces->height); !fits) return fits;
    clear_gl_errors();
    GLuint array = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &array);
    if (array == 0) fatal("glCreateTextures gave no texture");
    const auto w = static_cast<GLsizei>(faces->width);
    const auto h = static_cast<GLsizei>(faces->height);
    glTextureStorage3D(array, 1, GL_RGBA8, w, h, 6);
    Status status = gl_call_status("glTextureStorage3D");
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (GLint layer = 0; status && layer < 6; ++layer) {
        glTextureSubImage3D(array, 0, 0, 0, layer, w, h, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            faces->faces[static_cast<std::size_t>(layer)].data());
        status = gl_call_status("glTextureSubImage3D");
    }
    if (!status) {
        glDeleteTextures(1, &array);
        return status;
    }
    if (renderer.sky_faces != 0) glDeleteTextures(1, &renderer.sky_faces);
    renderer.sky_faces = array;
    // Half a texel of the shorter side in texture coordinates: 512 pixels give 0.5 / 512 =
    // 0.0009765625.
    renderer.sky_inset = 0.5f / static_cast<float>(std::min(faces->width, faces->height));
    return {};
}

Result<CapturedFrame> capture_frame(const Renderer& renderer) {
    if (!renderer.has_targets()) return failure("there is no frame to capture while the targets are rebuilt");
    CapturedFrame frame{renderer.width(), renderer.height(), {}};
    frame.rgba.resize(byte_count(frame.width, frame.height));
    clear_gl_errors();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer.framebuffer());
    glNamedFramebufferReadBuffer(renderer.framebuffer(), GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Row 0 of our framebuffer is the top, so the rows come out top-down.
    glReadPixels(0, 0, static_cast<GLsizei>(frame.width), static_cast<GLsizei>(frame.height), GL_RGBA,
                 GL_UNSIGNED_BYTE, frame.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (Status read = gl_call_status("glReadPixels"); !read) return failure(read.error());
    // The target's own alpha is overwritten with 255, at bytes 3, 7, 11 and so on, so the captured
    // image is opaque throughout.
    for (std::size_t i = 3; i < frame.rgba.size(); i += 4) frame.rgba[i] = 255;
    return frame;
}

}  // namespace varlo
