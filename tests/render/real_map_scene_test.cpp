// A real map through the scene: a lightmapped surface's pixel against the
// lightmap sampled on the CPU, the same surface by its vertex colours, and
// steady frames that create no GL objects.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "render/scene.hpp"
#include "render/world_pass.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"
#include "tests/support/game_data_map.hpp"
#include "world/bsp.hpp"

namespace varlo::testing {
namespace {

using RealMapScene = GlFixture;
using F3 = std::array<float, 3>;

// Compares what the renderer draws for a whole map with values worked out on the CPU. Both tests
// load the map from the game data, skip when they get no world, and upload its mesh and lightmap
// pages before the first frame. The pixel test picks one triangle, aims an orthographic view at
// its centroid and reads that pixel back, once by lightmap and once by vertex colours. The steady
// test compares the live GL names before and after more frames of the same scene.
constexpr const char* pk3 = "pak6-patch088.pk3";

// Empty both when the pk3 gives no bytes and when load_bsp rejects them; the tests skip either
// way.
std::optional<World> aggressor() {
    const auto bytes = game_data_map_bytes(pk3, "aggressor");
    if (!bytes) return std::nullopt;
    auto world = load_bsp("aggressor", *bytes);
    if (!world) return std::nullopt;
    return std::move(*world);
}

F3 f3(const Vec3& v) { return {v.x, v.y, v.z}; }
F3 minus(const F3& a, const F3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 cross(const F3& a, const F3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const F3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// The largest triangle of a flat surface with a lightmap page.
struct Target {
    // Points into the searched World, as the corners do, so that world must outlive the Target.
    // Null means no triangle qualified.
    const Surface* surface = nullptr;
    std::array<const WorldVertex*, 3> corners{};
    // The length of the edges' cross product, twice the true area, used only for ranking: a right
    // triangle with legs 3 and 4 gives 12.
    float area = 0;
};

Target largest_flat_lit_triangle(const World& world) {
    Target best;
    for (const Surface& surface : world.surfaces) {
        // The page index is checked here because the test later indexes world.lightmaps with it
        // unchecked, and front() below needs at least one vertex.
        if (!surface.has_lightmap || surface.lightmap >= world.lightmaps.size() || surface.vertices.empty()) continue;
        const Vec3 n = surface.vertices.front().normal;
        // Flat means each normal differs from the first by less than 1e-4, summed over the axes.
        // view_onto looks along one corner's normal, which has to hold for the whole triangle.
        const bool flat = std::all_of(surface.vertices.begin(), surface.vertices.end(), [&](const WorldVertex& v) {
            return std::abs(v.normal.x - n.x) + std::abs(v.normal.y - n.y) + std::abs(v.normal.z - n.z) < 1e-4f;
        });
        if (!flat) continue;
        for (std::size_t i = 0; i + 2 < surface.indexes.size(); i += 3) {
            const std::array<const WorldVertex*, 3> c{&surface.vertices[surface.indexes[i]],
                                                      &surface.vertices[surface.indexes[i + 1]],
                                                      &surface.vertices[surface.indexes[i + 2]]};
            const float area =
                length(cross(minus(f3(c[1]->position), f3(c[0]->position)), minus(f3(c[2]->position), f3(c[0]->position))));
            // Strictly greater, so the first of equal triangles wins and one without area is never
            // taken.
            if (area > best.area) best = {&surface, c, area};
        }
    }
    return best;
}

// The world program's light: 0.72 grey times twice the light, scaled down
// whole when a channel passes 1.
Rgba lit(const F3& light) {
    const F3 doubled{2 * light[0], 2 * light[1], 2 * light[2]};
    const float largest = std::max({doubled[0], doubled[1], doubled[2]});
    // One factor for all three channels keeps the hue. Light (0.8, 0.4, 0.2) doubles to (1.6, 0.8,
    // 0.4), is scaled by 0.625 to (1, 0.5, 0.25) and comes out as 184, 92, 46.
    const float scale = largest > 1 ? 1 / largest : 1;
    const auto channel = [&](float c) { return static_cast<int>(std::lround(0.72f * c * scale * 255)); };
    return {channel(doubled[0]), channel(doubled[1]), channel(doubled[2]), 255};
}

// Bilinear filtering of a page at (u, v), clamped to its edges.
F3 sample_page(const std::vector<std::uint8_t>& page, float u, float v) {
    // The half puts texel centres on whole numbers. At u = 0.5, x is 63.5, an even mix of texels
    // 63 and 64; at u = 0, x0 is -1 and the clamp makes both neighbours texel 0.
    const float x = u * 128 - 0.5f;
    const float y = v * 128 - 0.5f;
    const float x0 = std::floor(x);
    const float y0 = std::floor(y);
    const float fx = x - x0;
    const float fy = y - y0;
    const auto texel = [&](float tx, float ty, int channel) {
        const auto cx = static_cast<std::size_t>(std::clamp(tx, 0.0f, 127.0f));
        const auto cy = static_cast<std::size_t>(std::clamp(ty, 0.0f, 127.0f));
        return static_cast<float>(page[(cy * 128 + cx) * 3 + static_cast<std::size_t>(channel)]) / 255;
    };
    F3 out{};
    for (int c = 0; c < 3; ++c) {
        const float top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        const float bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        out[static_cast<std::size_t>(c)] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

// Looking down the normal at the triangle's centroid from one unit above
// it, a quarter unit a pixel; nothing further than a unit in front is drawn.
Matrix4 view_onto(const Target& target) {
    const F3 n = f3(target.corners[0]->normal);
    F3 centre{};
    for (const WorldVertex* c : target.corners) {
        for (std::size_t j = 0; j < 3; ++j) centre[j] += f3(c->position)[j] / 3;
    }
    Matrix4 m = ortho_view(centre, n, 0.25f, target_width, target_height, target_width / 2, target_height / 2);
    const float along = n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2];
    // Replaces the depth row of the column-major matrix. A point h units in front of the triangle
    // gets depth (1 - h) / 2048: the triangle itself 1/2048, a point one unit in front 0, and
    // anything further a negative depth that is clipped.
    for (std::size_t j = 0; j < 3; ++j) m[j * 4 + 2] = -n[j] / 2048;
    m[14] = (1 + along) / 2048;
    return m;
}

TEST_F(RealMapScene, AggressorsLightmappedSurfaceMatchesItsLightmapAndItsVertexColours) {
    const std::optional<World> world = aggressor();
    if (!world) GTEST_SKIP() << missing_game_data(pk3);
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(*world, {}), world->lightmaps));
    const Target target = largest_flat_lit_triangle(*world);
    ASSERT_NE(target.surface, nullptr);
    float u = 0, v = 0;
    F3 colour{};
    for (const WorldVertex* c : target.corners) {
        // A third of each corner gives the value interpolated at the centroid, the point the view
        // puts at the pixel read below.
        u += c->lightmap_u / 3;
        v += c->lightmap_v / 3;
        for (std::size_t j = 0; j < 3; ++j) colour[j] += static_cast<float>(c->colour[j]) / 255 / 3;
    }
    const Matrix4 view = view_onto(target);
    for (const bool vertex_light : {false, true}) {
        // The blue clear cannot pass for the surface, since lit never gives a channel above 184; a
        // view that misses the triangle therefore fails.
        renderer->begin_frame({0, 0, 1, 1});
        ASSERT_TRUE(draw_scene(*renderer, world_scene(view, vertex_light)));
        const Result<CapturedFrame> frame = capture_frame(*renderer);
        ASSERT_TRUE(frame) << frame.error();
        ASSERT_TRUE(renderer->end_frame());
        const Rgba expected = vertex_light ? lit(colour) : lit(sample_page(world->lightmaps[target.surface->lightmap], u, v));
        EXPECT_TRUE(near_rgba(pixel_at(*frame, target_width / 2, target_height / 2), expected, 3))
            << (vertex_light ? "vertex light" : "lightmap");
    }
}

// The live GL names below a bound of the given kind.
std::set<GLuint> live_names(GLboolean (*is_kind)(GLuint), GLuint bound) {
    std::set<GLuint> live;
    for (GLuint name = 1; name < bound; ++name) {
        if (is_kind(name) == GL_TRUE) live.insert(name);
    }
    return live;
}

TEST_F(RealMapScene, ASteadyFrameCreatesNoBufferOrTexture) {
    const std::optional<World> world = aggressor();
    if (!world) GTEST_SKIP() << missing_game_data(pk3);
    ASSERT_TRUE(upload_world(*renderer, build_world_mesh(*world, {}), world->lightmaps));
    const std::vector<WorldMeshVertex> extra = screen_quad(-1, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, 0.99f);
    const Matrix4 view = ortho_view({0, 0, 0}, {0, 0, 1}, 8, target_width, target_height, 32, 24);
    const auto frame = [&] {
        renderer->begin_frame({0, 0, 0, 1});
        EXPECT_TRUE(draw_scene(*renderer, world_scene(view, false, extra)));
        EXPECT_TRUE(renderer->end_frame());
    };
    // The first frame may still create objects; only the frames after the snapshot must not.
    frame();
    GLuint probe_buffer = 0, probe_texture = 0;
    // Fresh names show how far the driver's numbering has come, and 64 more leave room for names
    // that later frames might add.
    glCreateBuffers(1, &probe_buffer);
    glCreateTextures(GL_TEXTURE_2D, 1, &probe_texture);
    const GLuint buffer_bound = probe_buffer + 64, texture_bound = probe_texture + 64;
    // Deleted before the sets are taken, so a later object that is given one of these freed names
    // counts as new.
    glDeleteBuffers(1, &probe_buffer);
    glDeleteTextures(1, &probe_texture);
    const std::set<GLuint> buffers = live_names(glIsBuffer, buffer_bound);
    const std::set<GLuint> textures = live_names(glIsTexture, texture_bound);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(live_names(glIsBuffer, buffer_bound), buffers);
    EXPECT_EQ(live_names(glIsTexture, texture_bound), textures);
}

}  // namespace
}  // namespace varlo::testing
