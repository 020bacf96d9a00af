#pragma once

// Posed batches as the model pass takes them, for the render suites and the
// probe: each ModelBatch becomes one ModelDraw of the texture the batch's
// index names in `textures` (the renderer's ids of the model's texture list),
// its vertices reordered to position, normal, texture coordinates.

#include <span>
#include <vector>

#include "model/posing.hpp"
#include "render/model_pass.hpp"

namespace varlo::testing {

std::vector<ModelDraw> model_draws(std::span<const ModelBatch> batches, std::span<const TextureId> textures);

}  // namespace varlo::testing
