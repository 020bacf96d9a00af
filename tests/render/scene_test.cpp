// The scene and its world pass on small fixtures: the growing dynamic
// buffers, a frame without targets, lighting from uploaded lightmap pages,
// the extra triangles, the Camera block, and the built-in square's grid.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

#include "render/dynamic_buffer.hpp"
#include "render/scene.hpp"
#include "render/world_pass.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"
#include "world/square.hpp"

namespace varlo::testing {
namespace {

using Scene = GlFixture;

constexpr std::array<float, 4> blue_clear{0, 0, 1, 1};
const Rgba clear_blue{0, 0, 255, 255};
// 0.72 grey times the lightmap texel (200, 100, 50) doubled and scaled back
// to keep its hue: (1, 0.5, 0.25).
const Rgba lit_hue{184, 92, 46, 255};

// Runs one whole frame. The capture comes before end_frame, and the checks are EXPECTs, so the
// frame is still ended when drawing or capturing fails; a failed capture returns an empty frame.
CapturedFrame draw(GlFixture& fixture, Renderer& renderer, const SceneInputs& inputs) {
    (void)fixture;
    renderer.begin_frame(blue_clear);
    EXPECT_TRUE(draw_scene(renderer, inputs));
    Result<CapturedFrame> captured = capture_frame(renderer);
    EXPECT_TRUE(captured) << captured.error();
    EXPECT_TRUE(renderer.end_frame());
    return captured ? std::move(*captured) : CapturedFrame{};
}

// With an even target size the middle falls between pixels, so this pixel's centre lies half a
// pixel off clip (0, 0).
Rgba centre(const CapturedFrame& frame) { return pixel_at(frame, target_width / 2, target_height / 2); }

// Feeds one slot a series of sizes and compares its bookkeeping with what GL itself reports for
// the buffer, then checks refill and release.
TEST_F(Scene, DynamicBuffersGrowByPowersOfTwoFrom64KiBAndNeverShrink) {
    DynamicBuffer slot;
    struct Step {
        std::size_t need;
        std::size_t capacity;
        bool same_buffer;
    };
    // A need of 0 still allocates 64 KiB, and 1 byte fits in it. 65537 is one byte too many, so
    // the capacity doubles to 131072. 100000 then fits, and 10 keeps the larger buffer.
    const std::vector<Step> steps{{0, 65536, false}, {1, 65536, true}, {65537, 131072, false},
                                  {100000, 131072, true}, {10, 131072, true}};
    std::uint32_t previous = 0;
    for (const Step& step : steps) {
        Result<std::uint32_t> buffer = ensure_dynamic_buffer(slot, step.need, BufferBind::vertex);
        ASSERT_TRUE(buffer) << buffer.error();
        EXPECT_EQ(slot.capacity, step.capacity) << step.need;
        EXPECT_EQ(*buffer, slot.buffer);
        if (step.same_buffer) {
            EXPECT_EQ(*buffer, previous) << step.need;
        }
        GLint64 size = 0;
        // Asks GL for the real size, since slot.capacity is only the slot's own record.
        glGetNamedBufferParameteri64v(*buffer, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(static_cast<std::size_t>(size), step.capacity);
        GLint usage = 0;
        glGetNamedBufferParameteriv(*buffer, GL_BUFFER_USAGE, &usage);
        EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
        // The first step has no earlier buffer to look for, which previous == 0 marks.
        if (!step.same_buffer && previous != 0) {
            EXPECT_FALSE(glIsBuffer(previous)) << "the old buffer is released";
        }
        previous = *buffer;
    }
    const std::array<std::byte, 4> data{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    ASSERT_TRUE(refill_dynamic_buffer(slot.buffer, data));
    std::array<std::byte, 4> back{};
    glGetNamedBufferSubData(slot.buffer, 0, 4, back.data());
    EXPECT_EQ(back, data);
    // Release clears the slot, so the buffer's name survives only in `previous`, which the last
    // check needs.
    release_dynamic_buffer(slot);
    EXPECT_EQ(slot.buffer, 0u);
    EXPECT_FALSE(glIsBuffer(previous));
}

// A mesh is uploaded first so that there is something to draw. The resize is expected to fail and
// leave the renderer without targets; the frame calls must then still succeed and raise no GL
// error.
TEST_F(Scene, WithoutTargetsTheSceneSucceedsAndDrawsNothing) {
    ASSERT_TRUE(upload_world(*renderer, screen_quad(-1), {}));
    ASSERT_FALSE(renderer->resize(20000, 20));
    ASSERT_FALSE(renderer->has_targets());
    renderer->begin_frame(blue_clear);
    EXPECT_TRUE(draw_scene(*renderer, world_scene(identity_view(), false)));
    EXPECT_TRUE(renderer->end_frame());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The expected colour is 0.72 x 255 = 183.6 times 1, 0.5 and 0.25, so 184, 92 and 46. Two opposite
// corners are probed besides the centre to show that the quad covers the target with one even
// colour.
TEST_F(Scene, TheStaticMeshIsLitByItsLightmapLayer) {
    const std::vector<std::vector<std::uint8_t>> pages{solid_page(200, 100, 50)};
    ASSERT_TRUE(upload_world(*renderer, screen_quad(0), pages));
    const CapturedFrame frame = draw(*this, *renderer, world_scene(identity_view(), false));
    EXPECT_TRUE(near_rgba(centre(frame), lit_hue));
    EXPECT_TRUE(near_rgba(pixel_at(frame, 0, 0), lit_hue));
    EXPECT_TRUE(near_rgba(pixel_at(frame, target_width - 1, target_height - 1), lit_hue));
}

// Each case uploads its own pages and a quad whose layer value picks the lighting: 0 and up a
// lightmap layer, -1 the vertex colour, -2 the grid. The result is checked through the array's
// depth and the centre pixel.
TEST_F(Scene, OnlyWholePagesBecomeLayersAndMissingLightmapsSampleBlack) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint8_t>> pages;
        float layer;
        GLint layers;  // 0: no array
        Rgba expected;
    };
    // A half-grey vertex colour doubles to 1: the 0.72 base. The identity
    // view puts world (0, 0), a border of both cell sizes, half a pixel from
    // the centre pixel's middle: both lines at half strength there.
    const Rgba grey{184, 184, 184, 255};
    // The quad's normal is (0, 0, 1), so only the light direction's z, 0.80812204, counts: the
    // shade is about 0.923.
    const float shade = 0.6f + 0.4f * 0.80812204f;
    // The stronger line wins: max(0.15, 0.35) = 0.35, which leaves a factor of 0.825. The first
    // channel is then 0.45 x 0.923 x 0.825 x 255, about 87.
    const float on_the_lines = 1 - 0.5f * std::max(0.3f * 0.5f, 0.7f * 0.5f);
    const auto grid = [&](float base) { return static_cast<int>(std::lround(base * shade * on_the_lines * 255)); };
    const Rgba grid_colour{grid(0.45f), grid(0.47f), grid(0.5f), 255};
    // In the last case the 1000-byte page is dropped, so four pages make three layers and layer 1
    // is the (200, 100, 50) page. The vertex colour is half grey there, yet the result equals that
    // of a white quad, so it plays no part in a lightmapped face.
    const std::vector<Case> cases{
        {"no pages: a lightmapped face is black", {}, 0, 0, {0, 0, 0, 255}},
        {"no pages: vertex-lit faces still draw", {}, -1, 0, grey},
        {"no pages: grid faces still draw", {}, -2, 0, grid_colour},
        {"a short page is skipped: layer 1 is the third page",
         {solid_page(10, 10, 10), std::vector<std::uint8_t>(1000, 255), solid_page(200, 100, 50), solid_page(1, 1, 1)},
         1,
         3,
         lit_hue},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(upload_world(*renderer, screen_quad(c.layer, {0.5f, 0.5f, 0.5f}), c.pages)) << c.what;
        if (c.layers == 0) {
            EXPECT_EQ(renderer->world.lightmaps, 0u) << c.what;
        } else {
            GLint depth = 0;
            // For a 2D array texture, the depth of a level is its number of layers.
            glGetTextureLevelParameteriv(renderer->world.lightmaps, 0, GL_TEXTURE_DEPTH, &depth);
            EXPECT_EQ(depth, c.layers) << c.what;
        }
        EXPECT_TRUE(near_rgba(centre(draw(*this, *renderer, world_scene(identity_view(), false))), c.expected)) << c.what;
    }
}

// Both images are pure red and both tints one half, so any leak into the extra triangles would
// show as a colour other than grey.
TEST_F(Scene, ExtraTrianglesTakeNeitherImagesNorTints) {
    const std::vector<std::uint8_t> red{255, 0, 0, 255};
    ASSERT_TRUE(set_floor_texture(*renderer, ImageView{1, 1, red}));
    ASSERT_TRUE(set_wall_texture(*renderer, ImageView{1, 1, red}));
    renderer->world.floor_tint = {0.5f, 0.5f, 0.5f};
    renderer->world.wall_tint = {0.5f, 0.5f, 0.5f};
    // The static mesh is emptied so that the extra quad alone reaches the centre pixel.
    ASSERT_TRUE(upload_world(*renderer, std::span<const WorldMeshVertex>{}, {}));
    const Rgba grey{184, 184, 184, 255};
    // One normal points up like a floor and one sideways like a wall, to give each image its
    // chance to apply.
    for (const std::array<float, 3> normal : {std::array<float, 3>{0, 0, 1}, std::array<float, 3>{1, 0, 0}}) {
        // Kept in a variable because world_scene takes only a span; the vertices must live until
        // the draw is done.
        const std::vector<WorldMeshVertex> extra = screen_quad(-1, {0.5f, 0.5f, 0.5f}, normal);
        EXPECT_TRUE(near_rgba(centre(draw(*this, *renderer, world_scene(identity_view(), false, extra))), grey));
    }
    // The same quad as the static mesh is covered and tinted: red x 2 x 0.5 x 0.5.
    ASSERT_TRUE(upload_world(*renderer, screen_quad(-1, {0.5f, 0.5f, 0.5f}), {}));
    EXPECT_TRUE(near_rgba(centre(draw(*this, *renderer, world_scene(identity_view(), false))), {128, 0, 0, 255}));
}

// Reads the uniform buffer back after each frame and compares it member by member. The inputs
// differ from one another, so that swapped members would be noticed.
TEST_F(Scene, TheCameraBlockAsTheLastDrawOfTheFrameSawIt) {
    const std::vector<std::uint8_t> white{255, 255, 255, 255};
    ASSERT_TRUE(set_floor_texture(*renderer, ImageView{1, 1, white}));
    // The block holds the reciprocal: 1 / 64 = 0.015625, which a float represents exactly, so
    // plain equality works.
    renderer->world.texture_scale = 64;
    renderer->world.floor_tint = {0.25f, 0.5f, 0.75f};
    renderer->world.wall_tint = {0.1f, 0.2f, 0.3f};
    Matrix4 view = identity_view();
    // Element 12 is the x translation in column-major order. It makes the matrix differ from both
    // the identity and its own transpose.
    view[12] = 0.125f;
    const auto block = [&] {
        world_shader::Camera camera{};
        glGetNamedBufferSubData(renderer->world.camera, 0, sizeof camera, &camera);
        return camera;
    };
    (void)draw(*this, *renderer, world_scene(view, true));
    // Only a floor image was set, so floor_image is 1 and wall_image 0, while the wall tint is
    // written all the same. Tints gain a fourth component of 1.
    world_shader::Camera camera = block();
    EXPECT_EQ(camera.view_proj, view);
    EXPECT_EQ(camera.vertex_light, 1.0f);
    EXPECT_EQ(camera.textured, 1.0f);
    EXPECT_EQ(camera.repeats, 0.015625f);
    EXPECT_EQ(camera._pad, 0.0f);
    EXPECT_EQ(camera.floor_image, 1.0f);
    EXPECT_EQ(camera.wall_image, 0.0f);
    EXPECT_EQ(camera._pad2, (Float2{0, 0}));
    EXPECT_EQ(camera.floor_tint, (Float4{0.25f, 0.5f, 0.75f, 1}));
    EXPECT_EQ(camera.wall_tint, (Float4{0.1f, 0.2f, 0.3f, 1}));
    // Extra triangles rewrite it untextured, which clears both image flags.
    (void)draw(*this, *renderer, world_scene(view, false, screen_quad(-1)));
    camera = block();
    EXPECT_EQ(camera.vertex_light, 0.0f);
    EXPECT_EQ(camera.textured, 0.0f);
    EXPECT_EQ(camera.floor_image, 0.0f);
    EXPECT_EQ(camera.repeats, 0.015625f);
}

// The first draw shows that the quad is visible at all; without it, the clear colour at the end
// would prove nothing.
TEST_F(Scene, AnEmptyMeshRemovesTheStaticDraw) {
    ASSERT_TRUE(upload_world(*renderer, screen_quad(-1), {}));
    EXPECT_NE(centre(draw(*this, *renderer, world_scene(identity_view(), false))), clear_blue);
    // The name is saved because the next upload resets static_vertices to 0.
    const std::uint32_t old_buffer = renderer->world.static_vertices;
    ASSERT_TRUE(upload_world(*renderer, std::span<const WorldMeshVertex>{}, {}));
    EXPECT_EQ(renderer->world.static_vertices, 0u);
    EXPECT_FALSE(glIsBuffer(old_buffer));
    EXPECT_EQ(centre(draw(*this, *renderer, world_scene(identity_view(), false))), clear_blue);
}

// Looks straight down on the built-in square and compares four pixels with a copy of the grid
// formula worked out on the CPU.
TEST_F(Scene, TheSquareSeenFromAboveShowsItsGridAtBothCellSizes) {
    const std::vector<WorldMeshVertex> mesh = triangle_list(build_world_mesh(square_world(), {}));
    ASSERT_TRUE(upload_world(*renderer, mesh, {}));
    // 4 units a pixel; world (0, 0) on the centre of pixel (32, 24), which
    // lies on a 64- and a 512-unit border at once.
    constexpr float units = 4;
    const CapturedFrame frame =
        draw(*this, *renderer, world_scene(ortho_view({0, 0, 0}, {0, 0, 1}, units, target_width, target_height, 32, 24), false));
    const float shade = 0.6f + 0.4f * 0.80812204f;
    // The grid formula for a pixel whose centre is `dx` and `dy` world units
    // from the nearest 64-unit borders, with 512-unit borders `cx`, `cy` away.
    const auto expected = [&](float dx, float dy, float cx, float cy) {
        // A line's strength is 1 on the border and falls to 0 one pixel away. The cell size
        // cancels out, leaving min(a, b) / units: at 4 units a pixel, a distance of 2 gives 0.5.
        const auto line = [&](float a, float b, float cell) {
            return 1 - std::min(1.0f, std::min(a, b) / cell / (units / cell));
        };
        // The maximum, not the sum: where both borders coincide the coarse line's 0.7 hides the
        // fine line's 0.3.
        const float grid_line = std::max(0.3f * line(dx, dy, 64), 0.7f * line(cx, cy, 512));
        const auto channel = [&](float base) {
            return static_cast<int>(std::lround(base * shade * (1 - 0.5f * grid_line) * 255));
        };
        return Rgba{channel(0.45f), channel(0.47f), channel(0.5f), 255};
    };
    struct Probe {
        const char* what;
        std::uint32_t x, y;
        Rgba want;
    };
    // World x is (column - 32) x 4 and world y is (24 - row) x 4. Pixel (48, 30) is therefore (64,
    // -24): on a 64-unit border, 24 units from the next one, and 64 and 24 away from the 512-unit
    // borders.
    const std::vector<Probe> probes{
        {"both borders through the origin", 32, 24, expected(0, 0, 0, 0)},
        {"a 64-unit border only (x = 64)", 48, 30, expected(0, 24, 64, 24)},
        {"a 64-unit border only (y = -64)", 40, 40, expected(32, 0, 32, 64)},
        {"inside a cell", 40, 30, expected(32, 24, 32, 24)},
    };
    for (const Probe& probe : probes) {
        EXPECT_TRUE(near_rgba(pixel_at(frame, probe.x, probe.y), probe.want)) << probe.what;
    }
    // The order is checked apart from the formula's exact values, which give about 69, 90 and 106
    // in the first channel.
    EXPECT_LT(pixel_at(frame, 32, 24)[0], pixel_at(frame, 48, 30)[0]) << "the coarse line is darker";
    EXPECT_LT(pixel_at(frame, 48, 30)[0], pixel_at(frame, 40, 30)[0]) << "the fine line is darker than a cell";
}

}  // namespace
}  // namespace varlo::testing
