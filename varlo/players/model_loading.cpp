/*
 * Makes renderer textures from decoded images and passes on the lines about refused ones.
 */
#include "varlo/players/model_loading.hpp"

namespace varlo {

Status create_textures(const TextureCreator& create, std::span<const DecodedImage> images,
                       std::vector<TextureId>& ids) {
    for (const DecodedImage& image : images) {
        Result<TextureId> id = create(ImageView{image.width, image.height, image.rgba});
        if (!id) return failure(id.error());
        ids.push_back(*id);
    }
    return {};
}

void report_refused_textures(const GameFiles& files, TextureAllowance& allowance) {
    if (files.report) {
        for (std::string& line : allowance.refusals) files.report(std::move(line));
    }
    // Also done without a report function, so the lines are then discarded and not kept for a
    // later call.
    allowance.refusals.clear();
}

}  // namespace varlo
