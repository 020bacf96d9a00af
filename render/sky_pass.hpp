#pragma once

// The sky pass: one full-screen triangle on the far plane after the world,
// which with a LESS_EQUAL test fills only the pixels the world left at the
// cleared depth 1, each with the sky face its view direction points to. It
// draws only while the renderer holds sky faces (render/textures.hpp).
// Entry points: create_sky_pipeline, sky_block, draw_sky,
// release_sky_pipeline.

#include <array>
#include <cstdint>

#include "platform/result.hpp"
#include "render/shader_constants.hpp"

namespace varlo {

class Renderer;

// GL names in release order; 0 while absent.
struct SkyPipeline {
    std::uint32_t program = 0;
    std::uint32_t no_layout = 0;  // an empty vertex array: the vertices come from their index
    std::uint32_t sky = 0;        // the 96-byte Sky block
    std::uint32_t face_sampler = 0;
    std::array<float, 3> tint{1, 1, 1};
};

Result<SkyPipeline> create_sky_pipeline();

// The Sky block for a frame: the inverse view-projection, the faces' inset
// in both components, the tint with alpha 1.
sky_shader::Sky sky_block(const Matrix4& view_proj, float inset, const std::array<float, 3>& tint);

// Nothing at all without faces; otherwise the triangle, leaving the sky's
// depth state bound.
Status draw_sky(Renderer& renderer, const Matrix4& view_proj);

void release_sky_pipeline(SkyPipeline& sky);

}  // namespace varlo
