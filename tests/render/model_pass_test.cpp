// The model pass through draw_scene on small targets: the fixed light, the
// full-bright and darkness terms, the additive blend, per-draw offsets into
// the shared buffers, skipped textures, and the outline's rim.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <numbers>

#include "render/line_segments.hpp"
#include "render/model_pass.hpp"
#include "render/scene.hpp"
#include "render/textures.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"

namespace varlo::testing {
namespace {

using ModelPass = GlFixture;
using F3 = std::array<float, 3>;

// A quad over clip x from x0 to x1 (all of y) at depth z, normal +z, the
// first four vertices of a list of `count`.
ModelDraw quad_draw(TextureId texture, float x0, float x1, float z = 0.5f, std::size_t count = 4) {
    ModelDraw draw;
    draw.texture = texture;
    for (const auto& [x, y] : std::array<std::array<float, 2>, 4>{{{x0, -1}, {x1, -1}, {x1, 1}, {x0, 1}}}) {
        draw.vertices.push_back({x, y, z, 0, 0, 1, 0.5f, 0.5f});
    }
    draw.vertices.resize(count, ModelDrawVertex{5, 5, 5, 0, 0, 1, 0, 0});
    draw.indices = {0, 1, 2, 0, 2, 3};
    return draw;
}

// A cube of half side `half` turned 30 degrees about z and 20 about y, at
// depth 0.5 (its depth squeezed to stay within 0..1), with outward normals.
ModelDraw cube_draw(TextureId texture, float half) {
    const float yaw = 30.0f * std::numbers::pi_v<float> / 180.0f;
    const float pitch = 20.0f * std::numbers::pi_v<float> / 180.0f;
    auto turn = [&](F3 p) {
        const F3 a{p[0] * std::cos(yaw) - p[1] * std::sin(yaw), p[0] * std::sin(yaw) + p[1] * std::cos(yaw), p[2]};
        return F3{a[0] * std::cos(pitch) + a[2] * std::sin(pitch), a[1], -a[0] * std::sin(pitch) + a[2] * std::cos(pitch)};
    };
    ModelDraw draw;
    draw.texture = texture;
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-1.0f, 1.0f}) {
            F3 normal{0, 0, 0};
            normal[static_cast<std::size_t>(axis)] = side;
            const std::size_t u = static_cast<std::size_t>((axis + 1) % 3);
            const std::size_t v = static_cast<std::size_t>((axis + 2) % 3);
            const auto base = static_cast<std::uint32_t>(draw.vertices.size());
            for (const auto& [a, b] : std::array<std::array<float, 2>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                F3 p{0, 0, 0};
                p[static_cast<std::size_t>(axis)] = side * half;
                p[u] = a * half;
                // Clockwise seen from outside on the target, as the game's
                // models are; mirrored on the far side to stay so.
                p[v] = b * side * half;
                const F3 q = turn(p);
                const F3 n = turn(normal);
                draw.vertices.push_back({q[0], q[1], 0.5f + q[2] * 0.3f, n[0], n[1], n[2], 0.5f, 0.5f});
            }
            for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) draw.indices.push_back(base + i);
        }
    }
    return draw;
}

SceneInputs model_scene(std::span<const ModelDraw> draws, float outline_width = 0) {
    SceneInputs inputs = world_scene(identity_view(), false);
    inputs.models = draws;
    inputs.outline_width = outline_width;
    return inputs;
}

struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

// The pixels unlike `background`, and how many of them are black.
Box box_unlike(const CapturedFrame& frame, const Rgba& background, int* black = nullptr) {
    Box box;
    if (black != nullptr) *black = 0;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            const Rgba p = pixel_at(frame, x, y);
            if (near_rgba(p, background, 8)) continue;
            box.left = std::min(box.left, static_cast<int>(x));
            box.right = std::max(box.right, static_cast<int>(x));
            box.top = std::min(box.top, static_cast<int>(y));
            box.bottom = std::max(box.bottom, static_cast<int>(y));
            if (black != nullptr && near_rgba(p, {0, 0, 0, 255}, 8)) ++*black;
        }
    }
    return box;
}

TEST_F(ModelPass, LitSkinDarknessAndBright) {
    const TextureId skin = solid_texture(*renderer, {100, 150, 200, 255});
    // 0.80812204 x 0.45 + 0.65 = 1.01365: (100, 150, 200) -> (101, 152, 203).
    struct Case {
        const char* what;
        float darkness;
        std::optional<F3> bright;
        Rgba want;
    };
    for (const Case& c : {Case{"lit", 0.0f, std::nullopt, {101, 152, 203, 255}},
                          Case{"darkness clamped to 1", 1.5f, std::nullopt, {0, 0, 0, 255}},
                          Case{"darkness clamped to 0", -0.2f, std::nullopt, {101, 152, 203, 255}},
                          Case{"half dark", 0.5f, std::nullopt, {51, 76, 101, 255}},
                          Case{"bright", 0.0f, F3{0.5f, 1.0f, 0.25f}, {50, 150, 50, 255}}}) {
        std::vector<ModelDraw> draws{quad_draw(skin, -1, 1)};
        draws[0].darkness = c.darkness;
        draws[0].bright = c.bright;
        frame({0, 0, 0, 1});
        const CapturedFrame shot = frame({0.2f, 0.2f, 0.2f, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, model_scene(draws))); });
        EXPECT_TRUE(near_rgba(pixel_at(shot, 32, 24), c.want)) << c.what;
    }
}

TEST_F(ModelPass, AdditiveDrawsAddTheirColourAfterTheOpaqueOnes) {
    const TextureId skin = solid_texture(*renderer, {100, 150, 200, 255});
    const TextureId red = solid_texture(*renderer, {100, 0, 0, 255});
    // The additive quad comes first in the list but lands on the opaque one.
    std::vector<ModelDraw> draws{quad_draw(red, -1, 1, 0.4f), quad_draw(skin, -1, 0, 0.6f)};
    draws[0].additive = true;
    frame({0, 0, 0, 1});
    const CapturedFrame shot = frame({0.2f, 0.2f, 0.2f, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, model_scene(draws))); });
    EXPECT_TRUE(near_rgba(pixel_at(shot, 16, 24), {101 + 101, 152, 203, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(shot, 48, 24), {51 + 101, 51, 51, 255}));
}

TEST_F(ModelPass, EachDrawHasItsOwnBaseVertexAndFirstIndex) {
    const TextureId left = solid_texture(*renderer, {200, 0, 0, 255});
    const TextureId right = solid_texture(*renderer, {0, 200, 0, 255});
    // 100 and 50 vertices; a draw of a texture beyond the list in between
    // is skipped but its geometry still counts.
    std::vector<ModelDraw> draws{quad_draw(left, -1, 0, 0.5f, 100), quad_draw(TextureId{99}, -1, 1, 0.1f, 10),
                                 quad_draw(right, 0, 1, 0.5f, 50)};
    frame({0, 0, 0, 1});
    const CapturedFrame shot = frame({0, 0, 0, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, model_scene(draws))); });
    EXPECT_TRUE(near_rgba(pixel_at(shot, 16, 24), {203, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(shot, 48, 24), {0, 203, 0, 255}));
}

TEST_F(ModelPass, EmptyDrawsBindNothing) {
    std::vector<ModelDraw> draws(3);
    frame({0, 0, 0, 1});
    frame({0, 0, 0, 1}, [&] {
        glUseProgram(0);
        glBindVertexArray(0);
        EXPECT_TRUE(draw_models(*renderer, identity_view(), draws, {0.1f, 0.1f}, world_rasterizer));
        EXPECT_TRUE(draw_models(*renderer, identity_view(), {}, {0.1f, 0.1f}, world_rasterizer));
        GLint program = -1, layout = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &layout);
        EXPECT_EQ(program, 0);
        EXPECT_EQ(layout, 0);
    });
}

TEST_F(ModelPass, OutlineGrowsTheSilhouetteByItsWidth) {
    const TextureId skin = solid_texture(*renderer, {100, 150, 200, 255});
    const Rgba white{255, 255, 255, 255};
    std::vector<ModelDraw> draws{cube_draw(skin, 0.35f)};
    draws[0].outline = true;
    frame({1, 1, 1, 1});
    auto shoot = [&](float width) {
        return frame({1, 1, 1, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, model_scene(draws, width))); });
    };
    const CapturedFrame plain = shoot(0);
    const CapturedFrame outlined = shoot(3);
    int plain_black = 0, outlined_black = 0;
    const Box inner = box_unlike(plain, white, &plain_black);
    const Box outer = box_unlike(outlined, white, &outlined_black);
    EXPECT_EQ(plain_black, 0) << "width 0 draws no outline";
    EXPECT_GT(outlined_black, 20);
    EXPECT_NEAR(outer.left, inner.left - 3, 1);
    EXPECT_NEAR(outer.right, inner.right + 3, 1);
    EXPECT_NEAR(outer.top, inner.top - 3, 1);
    EXPECT_NEAR(outer.bottom, inner.bottom + 3, 1);
    // The model itself stays in front of its rim.
    EXPECT_TRUE(near_rgba(pixel_at(outlined, 32, 24), pixel_at(plain, 32, 24)));
    EXPECT_FALSE(near_rgba(pixel_at(outlined, 32, 24), {0, 0, 0, 255}, 8));

    // Additive draws take no part in the outline.
    draws[0].additive = true;
    int additive_black = 0;
    box_unlike(shoot(3), white, &additive_black);
    EXPECT_EQ(additive_black, 0);
}

TEST_F(ModelPass, ALineBehindAModelStaysVisible) {
    const TextureId skin = solid_texture(*renderer, {100, 150, 200, 255});
    // The model over the right half in front of the line, which crosses the
    // whole target at row 24.
    std::vector<ModelDraw> draws{quad_draw(skin, 0, 1, 0.25f)};
    const std::vector<LineSegment> lines{{{0, 1, 0, 1}, {-1, 0, 0.5f}, {1, 0, 0.5f}}};
    SceneInputs inputs = model_scene(draws);
    inputs.lines = lines;
    inputs.line_width = 4;
    frame({0, 0, 0, 1});
    const CapturedFrame shot = frame({0, 0, 0, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, inputs)); });
    EXPECT_TRUE(near_rgba(pixel_at(shot, 10, 24), {0, 255, 0, 255})) << "on the clear part";
    EXPECT_TRUE(near_rgba(pixel_at(shot, 50, 24), {0, 255, 0, 255})) << "over the model";
    EXPECT_TRUE(near_rgba(pixel_at(shot, 50, 10), {101, 152, 203, 255})) << "the model beside the line";
}

}  // namespace
}  // namespace varlo::testing
