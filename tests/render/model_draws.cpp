#include "tests/render/model_draws.hpp"

#include <limits>

namespace varlo::testing {

std::vector<ModelDraw> model_draws(std::span<const ModelBatch> batches, std::span<const TextureId> textures) {
    std::vector<ModelDraw> draws;
    for (const ModelBatch& batch : batches) {
        ModelDraw draw;
        // An index beyond the list keeps a texture beyond the renderer's, so
        // the pass skips it.
        draw.texture = batch.texture < textures.size() ? textures[batch.texture] : std::numeric_limits<TextureId>::max();
        draw.vertices.reserve(batch.vertices.size());
        for (const ModelVertex& v : batch.vertices) draw.vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v});
        draw.indices = batch.indices;
        draws.push_back(std::move(draw));
    }
    return draws;
}

}  // namespace varlo::testing
