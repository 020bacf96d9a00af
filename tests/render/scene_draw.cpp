/*
 * Builds inputs for drawing the world in tests: quads, lightmap pages of one colour, view
 * matrices, and the SceneInputs that carry a matrix and extra triangles to a draw. The functions
 * share no state and make no GL calls; the vector helpers serve ortho_view alone.
 */
#include "tests/render/scene_draw.hpp"

#include <cmath>

#include "world/surface.hpp"

namespace varlo::testing {

namespace {

using F3 = std::array<float, 3>;

F3 cross(const F3& a, const F3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A zero vector would divide by zero, so callers must pass one with some length.
F3 normalised(const F3& a) {
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return {a[0] / length, a[1] / length, a[2] / length};
}

float dot(const F3& a, const F3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

std::vector<WorldMeshVertex> screen_quad(float layer, std::array<float, 3> colour, std::array<float, 3> normal,
                                         float depth) {
    std::vector<WorldMeshVertex> out;
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}}) {
        out.push_back({{x, y, depth}, normal, {0.5f, 0.5f, layer}, colour});
    }
    return out;
}

std::vector<std::uint8_t> solid_page(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> page;
    page.reserve(lightmap_page_bytes);
    for (std::size_t i = 0; i < lightmap_page_bytes / 3; ++i) page.insert(page.end(), {r, g, b});
    return page;
}

SceneInputs world_scene(const Matrix4& view_proj, bool vertex_light, std::span<const WorldMeshVertex> extra) {
    SceneInputs inputs;
    inputs.view_proj = view_proj;
    inputs.vertex_light = vertex_light;
    inputs.world_triangles = extra;
    return inputs;
}

Matrix4 identity_view() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Matrix4 ortho_view(std::array<float, 3> centre, std::array<float, 3> normal, float units, std::uint32_t width,
                   std::uint32_t height, float px, float py, float depth_units) {
    const F3 n = normalised(normal);
    // The helper must not be nearly parallel to n, or the cross product shrinks towards zero and
    // cannot be normalised. For n = (0, 0, 1) the y axis is taken, giving right (1, 0, 0) and up
    // (0, 1, 0).
    const F3 helper = std::abs(n[2]) > 0.9f ? F3{0, 1, 0} : F3{0, 0, 1};
    // Screen right and up, seen from the viewer on the normal's side.
    const F3 right = normalised(cross(helper, n));
    const F3 up = cross(n, right);
    const float sx = 2.0f / (units * static_cast<float>(width));
    const float sy = 2.0f / (units * static_cast<float>(height));
    const float cx = (px + 0.5f) / static_cast<float>(width) * 2 - 1;
    // Pixel rows count from the top while clip y points up, hence the flip.
    const float cy = 1 - (py + 0.5f) / static_cast<float>(height) * 2;
    // Negative, so that moving along n towards the viewer lowers the depth: depth_units away gives
    // 0 or 1.
    const float sz = -0.5f / depth_units;
    Matrix4 m{};
    for (std::size_t j = 0; j < 3; ++j) {
        m[j * 4 + 0] = right[j] * sx;
        m[j * 4 + 1] = up[j] * sy;
        m[j * 4 + 2] = n[j] * sz;
    }
    // The translation cancels the rotated centre, which then lands exactly on (cx, cy, 0.5).
    m[12] = cx - dot(right, centre) * sx;
    m[13] = cy - dot(up, centre) * sy;
    m[14] = 0.5f - dot(n, centre) * sz;
    m[15] = 1;
    return m;
}

}  // namespace varlo::testing
