#pragma once

// The model pass: every posed model of the frame (players, weapons, their
// flashes) from one list of ModelDraws, uploaded as one vertex and one index
// buffer, drawn in three sub-passes: a black outline behind the outlined
// opaque models (when the outline offset is positive), the opaque draws,
// then the additive ones. Each draw writes its own Camera block and binds
// its own skin; a draw whose texture is not in the list is skipped but its
// geometry still counts in the offsets of later draws.
// Entry points: create_model_pipeline, draw_models, release_model_pipeline.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "render/dynamic_buffer.hpp"
#include "render/images.hpp"
#include "render/shader_constants.hpp"

namespace varlo {

class Renderer;

// The pipeline's input order: position, normal, texture coordinates.
struct ModelDrawVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(ModelDrawVertex) == 32);

struct ModelDraw {
    std::optional<std::array<float, 3>> bright;  // full-bright, opaque texels times this colour
    std::vector<ModelDrawVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, from the draw's first vertex
    TextureId texture = 0;
    float darkness = 0;  // 0 normal .. 1 black, clamped when drawn
    bool additive = false;
    bool outline = false;
};

// Culling and winding, the parts of the rasterizer the passes change.
struct RasterizerState {
    bool cull = false;
    bool cull_front = false;  // else the back faces when culling
    bool front_clockwise = true;
};
inline constexpr RasterizerState world_rasterizer{false, false, true};
inline constexpr RasterizerState outline_rasterizer{true, true, true};

void bind_rasterizer(const RasterizerState& state);

// GL names in release order; 0 while absent.
struct ModelPipeline {
    std::uint32_t program = 0;
    std::uint32_t input_layout = 0;
    std::uint32_t camera = 0;  // the 96-byte Camera block
    std::uint32_t skin_sampler = 0;
    DynamicBuffer vertices;
    DynamicBuffer indices;
};

Result<ModelPipeline> create_model_pipeline();

// `outline_offset` in clip units; `restore` is bound after the outline
// sub-pass. Afterwards: no blending, depth LESS_EQUAL with writes.
Status draw_models(Renderer& renderer, const Matrix4& view_proj, std::span<const ModelDraw> draws,
                   std::array<float, 2> outline_offset, const RasterizerState& restore);

void release_model_pipeline(ModelPipeline& models);

}  // namespace varlo
