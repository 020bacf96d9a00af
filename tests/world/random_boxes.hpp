#pragma once

// Seeded axis-aligned box brushes scattered over a map-sized space, for the
// brush tree's tests: random_boxes(count, seed).

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "world/brush.hpp"
#include "world/vec.hpp"

namespace varlo::test {

inline std::vector<Brush> random_boxes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    std::vector<Brush> brushes;
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 low{uniform(-2000, 2000), uniform(-2000, 2000), uniform(-500, 500)};
        const Vec3 size{uniform(1, 200), uniform(1, 200), uniform(1, 100)};
        brushes.push_back(Brush::from_box(low, low + size));
    }
    return brushes;
}

}  // namespace varlo::test
