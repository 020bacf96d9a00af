#include "world/square.hpp"

#include <numbers>
#include <utility>

#include "platform/fatal.hpp"
#include "world/float_math.hpp"

namespace varlo {

namespace {

std::vector<Brush> square_brushes() {
    std::vector<Brush> brushes;
    brushes.push_back(Brush::from_box({-1088, -1088, -64}, {1088, 1088, 0}));   // floor
    brushes.push_back(Brush::from_box({-1088, 1024, 0}, {1088, 1088, 512}));    // wall at +y
    brushes.push_back(Brush::from_box({-1088, -1088, 0}, {1088, -1024, 512}));  // wall at -y
    brushes.push_back(Brush::from_box({1024, -1024, 0}, {1088, 1024, 512}));    // wall at +x
    brushes.push_back(Brush::from_box({-1088, -1024, 0}, {-1024, 1024, 512}));  // wall at -x
    return brushes;
}

// Eight points on a circle of radius 768, 25 above the floor, each facing the
// centre.
std::vector<Spawn> square_spawns() {
    std::vector<Spawn> spawns;
    for (int i = 0; i < 8; ++i) {
        const float degrees = static_cast<float>(i * 45);
        const float radians = degrees * (std::numbers::pi_v<float> / 180.0f);
        spawns.push_back({.origin = {768.0f * cos_f32(radians), 768.0f * sin_f32(radians), 25.0f},
                          .yaw = static_cast<float>((i * 45 + 180) % 360)});
    }
    return spawns;
}

}  // namespace

World square_world() {
    std::expected<World, MapError> world = World::build("square", square_brushes(), square_spawns(), {}, {}, {});
    if (!world) {
        fatal("the built-in map cannot be built: " + map_error_text(world.error()));
    }
    return std::move(*world);
}

}  // namespace varlo
