#pragma once

// Every image the 3D passes sample enters the GPU here: the texture list
// (model skins, the shadow image; named by TextureId, only ever appended),
// the floor and wall slots of the world pass, the six-layer sky array; and
// the finished frame is read back for screenshots. Images arrive decoded.
// Sizes that do not match the bytes are broken invariants ("texture size",
// "sky face size"); an image larger than the GPU's texture limit is an
// error before GL sees it.
// Entry points: create_texture, add_texture, set_floor_texture,
// set_wall_texture, upload_sky_faces, capture_frame, mip_level_count.

#include <cstdint>
#include <optional>

#include "platform/result.hpp"
#include "render/images.hpp"
#include "render/renderer.hpp"

namespace varlo {

// ⌊log2 max(w, h)⌋ + 1: the whole chain down to 1 x 1.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height);

// An RGBA8 texture with its full mip chain, built on the GPU; its GL name.
Result<std::uint32_t> create_texture(const Renderer& renderer, const ImageView& image);

// Appends to the texture list; the new entry's index. The list is unchanged
// on failure.
Result<TextureId> add_texture(Renderer& renderer, const ImageView& image);

// With an image the slot's texture is replaced (kept on failure); without
// one the slot is emptied and that surface kind draws untextured.
Status set_floor_texture(Renderer& renderer, const std::optional<ImageView>& image);
Status set_wall_texture(Renderer& renderer, const std::optional<ImageView>& image);

// Without faces the sky array is emptied. Otherwise one immutable 6-layer
// array, and the inset becomes half a texel of the shorter side.
Status upload_sky_faces(Renderer& renderer, const std::optional<SkyFaces>& faces);

// Our framebuffer read back, rows top to bottom, alpha 255. Waits for the GPU.
Result<CapturedFrame> capture_frame(const Renderer& renderer);

}  // namespace varlo
