#pragma once

// The decal pass: the frame's player shadows as one batch of see-through
// black triangles laid on the world, tested against its depth without
// writing any, so overlapping shadows both darken. A batch without
// vertices, or naming a texture beyond the list, is skipped.
// Entry points: create_decal_pipeline, draw_decals, release_decal_pipeline.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/result.hpp"
#include "render/dynamic_buffer.hpp"
#include "render/images.hpp"
#include "render/shader_constants.hpp"

namespace varlo {

class Renderer;

struct DecalVertex {
    std::array<float, 3> position{};
    std::array<float, 2> uv{};
    float alpha = 0;  // the shadow's strength here, 0..1
};
static_assert(sizeof(DecalVertex) == 24);

// Three vertices per triangle, drawn with one texture of the list.
struct DecalBatch {
    TextureId texture = 0;
    std::optional<std::span<const DecalVertex>> vertices;
};

// GL names in release order; 0 while absent.
struct DecalPipeline {
    std::uint32_t program = 0;
    std::uint32_t input_layout = 0;
    std::uint32_t camera = 0;  // the 64-byte Camera block
    std::uint32_t image_sampler = 0;
    DynamicBuffer vertices;
};

Result<DecalPipeline> create_decal_pipeline();

// Afterwards: no blending, the world's depth and rasterizer states.
Status draw_decals(Renderer& renderer, const Matrix4& view_proj, const DecalBatch& batch);

void release_decal_pipeline(DecalPipeline& decals);

}  // namespace varlo
