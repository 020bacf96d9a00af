#pragma once

// The menus' model preview: the ordinary model pass drawn into a small
// target of its own (256 x 256, RGBA8 colour and 32-bit float depth), which
// stands in the UI texture table under {1, 1} with the linear sampler, so the
// menus place it like any image. The client calls render_preview after the
// scene and before the UI is painted, so the UI of a frame shows that
// frame's preview.
// Row 0 of the target is the top (the renderer's clip control), the way the
// UI samples images, so the image needs no flip.
//
// The colour texture has two holders, the target and the table entry; GL
// names are not counted, so whoever lets go last deletes it once: the table
// when its entry still names it, else the target.
// Entry points: render_preview, ensure_preview_target, capture_preview,
// release_preview_target.

#include <array>
#include <cstdint>
#include <span>

#include "platform/result.hpp"
#include "render/images.hpp"
#include "render/model_pass.hpp"
#include "render/shader_constants.hpp"
#include "render/ui_pass.hpp"

namespace varlo {

class Renderer;

inline constexpr std::uint32_t preview_side = 256;
inline constexpr UiTextureKey preview_texture_key{1, 1};

// GL names; the framebuffer stands for the render-target and depth views.
struct PreviewTarget {
    std::uint32_t colour = 0;
    std::uint32_t depth = 0;
    std::uint32_t framebuffer = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Made on the first call (and whenever the kept one is not 256 x 256), then
// cleared to `clear` (RGBA) and depth 1 and drawn with the model pass
// without its outline. A failing creation returns GL's error, releases what
// it made, keeps any old target and draws nothing; the model pass's errors
// come back as they are.
Status render_preview(Renderer& renderer, const Matrix4& view_proj, std::span<const ModelDraw> draws,
                      std::array<float, 4> clear);

// The creation step alone for a side x side target: nothing happens when the
// kept target has that size. The new target is registered under {1, 1}
// (an entry it replaces is deleted), then the old one is released.
Status ensure_preview_target(Renderer& renderer, std::uint32_t side);

// The target read back, rows top to bottom, alpha as drawn. Waits for the GPU.
Result<CapturedFrame> capture_preview(const Renderer& renderer);

// At the renderer's end: the target's objects, the colour texture only when
// the UI table no longer holds it.
void release_preview_target(Renderer& renderer);

}  // namespace varlo
