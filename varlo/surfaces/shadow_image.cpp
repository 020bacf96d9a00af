/*
 * Makes the alpha of a player's shadow, either from the distance to the centre or from a picture's
 * own pixels. Both functions end with black pixels in which alpha alone carries the shape.
 */
#include "varlo/surfaces/shadow_image.hpp"

#include <algorithm>
#include <cmath>

namespace varlo {

std::vector<std::uint8_t> builtin_shadow() {
    constexpr std::uint32_t side = builtin_shadow_side;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * 4, 0);
    for (std::uint32_t row = 0; row < side; ++row) {
        for (std::uint32_t column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side * 2.0 - 1.0;
            const double v = (row + 0.5) / side * 2.0 - 1.0;
            const double d = std::sqrt(u * u + v * v);
            // s falls from 1 at d = 0.4 to 0 at d = 1. At d = 0.7 it is 0.5, giving 95.625 and so
            // alpha 96.
            const double s = std::clamp((1.0 - d) / 0.6, 0.0, 1.0);
            // std::round rounds halves away from zero.
            const double alpha = std::clamp(std::round(s * s * (3.0 - 2.0 * s) * 0.75 * 255.0), 0.0, 255.0);
            rgba[(static_cast<std::size_t>(row) * side + column) * 4 + 3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return rgba;
}

void shadow_mask(std::span<std::uint8_t> rgba) {
    bool transparent = false;
    // The whole picture is checked first, because the next loop overwrites the alphas tested here.
    for (std::size_t i = 3; i < rgba.size(); i += 4) transparent = transparent || rgba[i] != 255;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        if (!transparent) {
            // The weights add up to 10, so the result fits a byte: 100, 200, 50 gives 155.
            const unsigned brightness = (3u * rgba[i] + 6u * rgba[i + 1] + rgba[i + 2]) / 10u;
            rgba[i + 3] = static_cast<std::uint8_t>(brightness);
        }
        rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    }
}

}  // namespace varlo
