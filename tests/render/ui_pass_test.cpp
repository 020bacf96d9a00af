// The UI pass on the 64 x 48 offscreen target: texture changes before the
// meshes and frees after them, buffer sizing, scissors, blending, failures.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/ui_pass.hpp"
#include "tests/render/gl_fixture.hpp"

namespace varlo::testing {
namespace {

// Drives paint_ui on an offscreen GL target and checks the picture, the texture table, the buffers
// and the GL state it leaves. Most cases queue texture changes and frees in one shared `changes`
// member, hand clipped meshes to `paint`, then read pixels or renderer state back. The changes are
// applied before drawing and the frees after it, so a case's outcome depends on what earlier calls
// left in the texture table. Two cases need no GL context: the scissor arithmetic and the table
// insert.
constexpr UiTextureKey white_key{0, 7};

// Pixels are tightly packed, four bytes each, so a 2 x 1 image holds the colour twice, 8 bytes in
// all.
UiImage solid_image(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    UiImage image{width, height, {}};
    for (std::uint32_t i = 0; i < width * height; ++i)
        image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    return image;
}

// Multiplies each colour channel by alpha and rounds to the nearest byte. Straight {1, 0, 0, 0.5}
// gives 0.5 * 255 + 0.5 = 128 for both red and alpha. Inputs must lie in 0 to 1, as nothing is
// clamped before the cast.
std::array<std::uint8_t, 4> premultiplied(std::array<float, 4> straight) {
    const auto byte = [](float value) { return static_cast<std::uint8_t>(value * 255.0f + 0.5f); };
    return {byte(straight[0] * straight[3]), byte(straight[1] * straight[3]), byte(straight[2] * straight[3]),
            byte(straight[3])};
}

// A rectangle in points as two triangles; `extra` unused vertices first so
// a draw that ignores the base vertex lands elsewhere.
UiClippedPrimitive rect(std::array<float, 4> xywh, std::array<std::uint8_t, 4> colour, UiClipRect clip,
                        UiTextureKey key = white_key, std::uint32_t extra = 0) {
    UiMesh mesh{key, {}, {}};
    // The texture coordinate (0.5, 0.5) is the centre of the 1 x 1 white texture, so the vertex
    // colour comes through unchanged.
    for (std::uint32_t i = 0; i < extra; ++i) mesh.vertices.push_back({0, 0, 0.5f, 0.5f, {255, 255, 255, 255}});
    const auto [x, y, w, h] = xywh;
    for (const auto& [px, py] : std::array<std::array<float, 2>, 4>{{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}}) {
        mesh.vertices.push_back({px, py, 0.5f, 0.5f, colour});
    }
    // Indices count from the mesh's own first vertex, not from the joined buffer: with `extra` = 3
    // they are 3, 4, 5 and 3, 5, 6.
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(extra + i);
    return {clip, std::move(mesh)};
}

constexpr UiClipRect everywhere{0, 0, 1000, 1000};
constexpr std::array<std::uint8_t, 4> green{0, 255, 0, 255};

// Keeps the pending changes between calls, so a case can paint several frames and add only what is
// new for each. Textures stay in the renderer from one frame to the next, which is why the white
// one is added just once.
class UiPass : public GlFixture {
protected:
    // One frame: the changes and primitives through paint_ui, then a capture.
    CapturedFrame paint(std::vector<UiClippedPrimitive> primitives, float ppp = 1.0f,
                        std::array<float, 4> clear = {0, 0, 0, 1}) {
        // paint_ui must succeed and take every primitive, even those it skips; the checks run
        // inside the frame, before the capture is returned.
        return frame(clear, [&] {
            Status painted = paint_ui(*renderer, primitives, changes, ppp);
            EXPECT_TRUE(painted) << painted.error();
            EXPECT_TRUE(primitives.empty());
        });
    }
    void add_white() {
        // An empty position marks a whole image, which creates or replaces the entry; a position
        // would make it a patch.
        changes.set[white_key].push_back({solid_image(1, 1, {255, 255, 255, 255}), {}, UiFilter::nearest});
    }

    // Reads level 0 back from GL at the size GL reports, so a wrong texture size shows up as a
    // wrong byte count. `at` throws if the key has no entry.
    std::vector<std::uint8_t> texture_pixels(UiTextureKey key) {
        const UiTexture& entry = renderer->ui.textures.at(key);
        GLint width = 0, height = 0;
        glGetTextureLevelParameteriv(entry.texture, 0, GL_TEXTURE_WIDTH, &width);
        glGetTextureLevelParameteriv(entry.texture, 0, GL_TEXTURE_HEIGHT, &height);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
        glGetTextureImage(entry.texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                          pixels.data());
        return pixels;
    }

    UiTextureChanges changes;
};

TEST(UiScissor, ScalesRoundsHalvesAwayFromZeroAndClamps) {
    struct Case {
        UiClipRect clip;
        float ppp;
        std::array<std::int32_t, 4> expected;
    };
    // Clip and result are both left, top, right, bottom. In the first case 10.2 * 1.5 = 15.3
    // becomes 15 and 20.5 * 1.5 = 30.75 becomes 31. In the third, 0.5 and 2.5 become 1 and 3,
    // where rounding halves to even would give 0 and 2. In the last, both x edges clamp to 1920
    // and leave an empty rectangle.
    const std::array cases{
        Case{{10.2f, 0, 20.5f, 30}, 1.5f, {15, 0, 31, 45}},
        Case{{-5, -5, 5000, 5000}, 1.0f, {0, 0, 1920, 1080}},
        Case{{0.5f, 1.5f, 2.5f, 3.5f}, 1.0f, {1, 2, 3, 4}},
        Case{{2000, 10, 2100, 20}, 1.0f, {1920, 10, 1920, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(ui_scissor_rect(c.clip, c.ppp, 1920, 1080), c.expected);
}

TEST_F(UiPass, APatchReachingOutsideItsTextureIsDroppedWithALine) {
    changes.set[UiTextureKey{0, 9}].push_back({solid_image(2, 2, {10, 20, 30, 40}), {}, UiFilter::linear});
    paint({});
    using Position = std::array<std::uint32_t, 2>;
    // Too wide, too tall, and a position so large that a 32-bit sum would wrap.
    for (const auto& [image, at] : {std::pair{solid_image(2, 1, {1, 1, 1, 1}), Position{1, 0}},
                                    std::pair{solid_image(1, 2, {2, 2, 2, 2}), Position{0, 1}},
                                    std::pair{solid_image(1, 1, {3, 3, 3, 3}), Position{0xffffffffu, 0}}}) {
        changes.set[UiTextureKey{0, 9}].push_back({image, at});
    }
    // Ends exactly on the border, 1 + 1 = 2, which still counts as inside.
    changes.set[UiTextureKey{0, 9}].push_back({solid_image(1, 1, {50, 60, 70, 80}), Position{1, 1}});
    paint({});
    // A dropped patch is reported here and is no error: `paint` has already required a successful
    // status.
    EXPECT_EQ(changes.dropped,
              (std::vector<std::string>{
                  "ui texture 0/9: a patch of 2 x 1 at (1, 0) reaches outside its 2 x 2 pixels: dropped",
                  "ui texture 0/9: a patch of 1 x 2 at (0, 1) reaches outside its 2 x 2 pixels: dropped",
                  "ui texture 0/9: a patch of 1 x 1 at (4294967295, 0) reaches outside its 2 x 2 pixels: dropped",
              }));
    // The patch that fits after them still applies.
    EXPECT_EQ(texture_pixels({0, 9}),
              (std::vector<std::uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 50, 60, 70, 80}));
}

TEST_F(UiPass, TexturesChangeWithoutMeshesAndTheBuffersStayUntouched) {
    add_white();
    // A patch for a key without an entry, so it has no texture to write into.
    changes.set[UiTextureKey{1, 3}].push_back({solid_image(2, 1, {1, 2, 3, 4}), std::array<std::uint32_t, 2>{0, 0}});
    changes.set[UiTextureKey{0, 9}].push_back({solid_image(2, 2, {10, 20, 30, 40}), {}, UiFilter::linear});
    changes.set[UiTextureKey{0, 9}].push_back(
        {solid_image(1, 1, {50, 60, 70, 80}), std::array<std::uint32_t, 2>{1, 1}});
    paint({});
    EXPECT_FALSE(renderer->ui.textures.contains(UiTextureKey{1, 3}));  // the patch had nothing to go into
    EXPECT_EQ(renderer->ui.textures.at(white_key).sampler, UiFilter::nearest);
    EXPECT_EQ(texture_pixels({0, 9}),
              (std::vector<std::uint8_t>{10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 50, 60, 70, 80}));
    // Zero means the buffer was never created: a call without meshes must not allocate one.
    EXPECT_EQ(renderer->ui.vertices.buffer, 0u);
    EXPECT_EQ(renderer->ui.indices.buffer, 0u);
    EXPECT_TRUE(changes.set.empty());

    // The same without a back buffer (targets lost to a refused resize),
    // with meshes given: changes and frees apply, nothing is drawn.
    changes.free.push_back({0, 9});
    changes.set[UiTextureKey{1, 3}].push_back({solid_image(1, 1, {9, 9, 9, 9}), {}, UiFilter::linear});
    // One past the largest texture size is sure to be refused, and the refusal leaves the renderer
    // without targets.
    ASSERT_FALSE(renderer->resize(static_cast<std::uint32_t>(renderer->max_texture_size()) + 1, 1));
    ASSERT_FALSE(renderer->has_targets());
    std::vector<UiClippedPrimitive> primitives{rect({0, 0, 8, 8}, green, everywhere)};
    ASSERT_TRUE(paint_ui(*renderer, primitives, changes, 1.0f));
    EXPECT_FALSE(renderer->ui.textures.contains(UiTextureKey{0, 9}));
    EXPECT_EQ(texture_pixels({1, 3}), (std::vector<std::uint8_t>{9, 9, 9, 9}));
    EXPECT_EQ(renderer->ui.vertices.buffer, 0u);
    EXPECT_TRUE(primitives.empty());
}

TEST_F(UiPass, AWholeImageReplacesAnEntryAndTakesItsFilter) {
    changes.set[UiTextureKey{0, 4}].push_back({solid_image(1, 1, {1, 1, 1, 1}), {}, UiFilter::linear});
    paint({});
    EXPECT_EQ(renderer->ui.textures.at({0, 4}).sampler, UiFilter::linear);
    // Size and filter both differ from the first image, so neither may be carried over from the
    // old entry.
    changes.set[UiTextureKey{0, 4}].push_back({solid_image(2, 1, {5, 6, 7, 8}), {}, UiFilter::nearest});
    paint({});
    EXPECT_EQ(renderer->ui.textures.at({0, 4}).sampler, UiFilter::nearest);
    EXPECT_EQ(texture_pixels({0, 4}), (std::vector<std::uint8_t>{5, 6, 7, 8, 5, 6, 7, 8}));
    // A patch keeps the sampler choice.
    changes.set[UiTextureKey{0, 4}].push_back(
        {solid_image(1, 1, {0, 0, 0, 0}), std::array<std::uint32_t, 2>{1, 0}, UiFilter::linear});
    paint({});
    EXPECT_EQ(renderer->ui.textures.at({0, 4}).sampler, UiFilter::nearest);
    EXPECT_EQ(texture_pixels({0, 4}), (std::vector<std::uint8_t>{5, 6, 7, 8, 0, 0, 0, 0}));
}

TEST_F(UiPass, StraightHalfRedOverBlueBlendsPremultiplied) {
    add_white();
    // Red and alpha are 128, so blue keeps 255 * (1 - 128 / 255) = 127 and red adds 128 unscaled.
    // Multiplying by alpha a second time would leave red near 64.
    const CapturedFrame shot =
        paint({rect({8, 8, 16, 16}, premultiplied({1, 0, 0, 0.5f}), everywhere)}, 1.0f, {0, 0, 1, 1});
    EXPECT_TRUE(near_rgba(pixel_at(shot, 16, 16), {128, 0, 128, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(shot, 30, 16), {0, 0, 255, 255}));
    // The world's states again afterwards: no blending, no scissor, depth on.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // Screen = target size over pixels per point.
    ui_shader::Screen screen{};
    glGetNamedBufferSubData(renderer->ui.screen_buffer, 0, sizeof screen, &screen);
    EXPECT_EQ(screen.screen_size_points, (Float2{64, 48}));
}

// With the skipped meshes' data in the buffers too, 7 + 5 + 6 + 1 = 19 vertices and 18 indices
// come before the green mesh. It then starts at vertex 19 and index 18, and its first used corner
// is vertex 24.
TEST_F(UiPass, SkippedMeshesStillAdvanceTheOffsetsOfTheLaterOnes) {
    add_white();
    std::vector<UiClippedPrimitive> primitives;
    primitives.push_back(rect({0, 0, 10, 10}, {255, 0, 0, 255}, {100, 100, 200, 200}, white_key, 3));  // outside
    // At one pixel per point the bottom edge 0.2 rounds to 0 and meets the top edge.
    primitives.push_back(rect({0, 0, 10, 10}, {255, 0, 0, 255}, {0, 0, 10, 0.2f}, white_key, 1));      // zero height
    primitives.push_back(rect({0, 0, 10, 10}, {255, 0, 0, 255}, everywhere, UiTextureKey{1, 99}, 2));  // no texture
    primitives.push_back({everywhere, UiCallback{}});
    primitives.push_back({everywhere, UiMesh{white_key, {}, {{0, 0, 0, 0, {255, 0, 0, 255}}}}});  // no indices
    primitives.push_back(rect({20, 20, 10, 10}, green, everywhere, white_key, 5));
    const CapturedFrame shot = paint(std::move(primitives));
    EXPECT_TRUE(near_rgba(pixel_at(shot, 25, 25), {0, 255, 0, 255}));
    // This pixel lies within the red rectangles, so black shows that none of them was drawn.
    EXPECT_TRUE(near_rgba(pixel_at(shot, 5, 5), {0, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(pixel_at(shot, 35, 35), {0, 0, 0, 255}));
}

TEST_F(UiPass, TheVertexBufferGrowsByPowersOfTwoAndIsReused) {
    add_white();
    // 3,500 vertices of 20 bytes: 70,000 bytes.
    paint({rect({0, 0, 4, 4}, green, everywhere, white_key, 3500 - 4)});
    // 70,000 bytes exceed 65,536, so the capacity doubles to 131,072. The six indices need only 24
    // bytes and get the smallest size, 65,536.
    EXPECT_EQ(renderer->ui.vertices.capacity, 131072u);
    EXPECT_EQ(renderer->ui.indices.capacity, 65536u);
    const std::uint32_t first = renderer->ui.vertices.buffer;
    // Four vertices would fit a far smaller buffer, but the large one is kept rather than shrunk.
    const CapturedFrame shot = paint({rect({0, 0, 4, 4}, green, everywhere)});
    EXPECT_EQ(renderer->ui.vertices.buffer, first);
    EXPECT_EQ(renderer->ui.vertices.capacity, 131072u);
    EXPECT_TRUE(near_rgba(pixel_at(shot, 2, 2), {0, 255, 0, 255}));
}

TEST_F(UiPass, ARectHalfOutsideItsClipAtOneAndAHalfStaysInTheRoundedScissor) {
    add_white();
    // Clip (10.2, 0, 20.5, 30) points at 1.5: pixels 15..30 across, 0..44 down.
    const CapturedFrame shot = paint({rect({0, 0, 40, 40}, green, {10.2f, 0, 20.5f, 30})}, 1.5f);
    // The rectangle covers 60 x 60 pixels, more than the target, so the scissor alone sets the
    // green area's edges. An upside-down scissor would cover rows 3 to 47 instead of 0 to 44,
    // which checking every row reveals.
    for (std::uint32_t y = 0; y < target_height; ++y) {
        for (std::uint32_t x = 0; x < target_width; ++x) {
            const bool inside = x >= 15 && x < 31 && y < 45;
            ASSERT_TRUE(near_rgba(pixel_at(shot, x, y), inside ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255}))
                << x << ", " << y;
        }
    }
    ui_shader::Screen screen{};
    glGetNamedBufferSubData(renderer->ui.screen_buffer, 0, sizeof screen, &screen);
    // 64 / 1.5 has no exact float value, hence the tolerance.
    EXPECT_NEAR(screen.screen_size_points[0], 64.0f / 1.5f, 1e-4f);
    EXPECT_EQ(screen._pad, (Float2{0, 0}));
}

TEST_F(UiPass, OnTheFullHdTargetTheScreenIsInPoints) {
    ASSERT_TRUE(renderer->resize(1920, 1080));
    add_white();
    std::vector<UiClippedPrimitive> primitives{rect({0, 0, 4, 4}, green, {10.2f, 0, 20.5f, 30})};
    ASSERT_TRUE(paint_ui(*renderer, primitives, changes, 1.5f));
    ui_shader::Screen screen{};
    glGetNamedBufferSubData(renderer->ui.screen_buffer, 0, sizeof screen, &screen);
    // 1920 / 1.5 and 1080 / 1.5 come out exact, so plain equality holds.
    EXPECT_EQ(screen.screen_size_points, (Float2{1280, 720}));
    EXPECT_EQ(screen._pad, (Float2{0, 0}));
}

TEST_F(UiPass, ATextureFreedInAFrameThatUsesItIsDrawnThenGone) {
    add_white();
    changes.free.push_back(white_key);
    const CapturedFrame drawn = paint({rect({0, 0, 8, 8}, green, everywhere)});
    EXPECT_TRUE(near_rgba(pixel_at(drawn, 4, 4), {0, 255, 0, 255}));
    EXPECT_FALSE(renderer->ui.textures.contains(white_key));
    // The second frame's mesh names a key that is gone: it is skipped and the call still succeeds.
    const CapturedFrame gone = paint({rect({0, 0, 8, 8}, green, everywhere)});
    EXPECT_TRUE(near_rgba(pixel_at(gone, 4, 4), {0, 0, 0, 255}));
}

TEST_F(UiPass, AFailingTextureCreationReturnsAndLeavesThatCallsFreesUndone) {
    add_white();
    // Puts the white texture in the table first, so that the failing call has something its free
    // could remove.
    paint({});
    const auto too_wide = static_cast<std::uint32_t>(renderer->max_texture_size()) + 1;
    changes.set[UiTextureKey{0, 5}].push_back({solid_image(too_wide, 1, {0, 0, 0, 0}), {}, UiFilter::linear});
    changes.free.push_back(white_key);
    std::vector<UiClippedPrimitive> primitives{rect({0, 0, 8, 8}, green, everywhere)};
    const Status painted = paint_ui(*renderer, primitives, changes, 1.0f);
    ASSERT_FALSE(painted);
    EXPECT_NE(painted.error().find("glTextureStorage2D"), std::string::npos) << painted.error();
    // The failure returns before the frees and before any buffer is made. The free list is emptied
    // all the same, so passing the same changes again would not free this texture.
    EXPECT_TRUE(renderer->ui.textures.contains(white_key));
    EXPECT_FALSE(renderer->ui.textures.contains(UiTextureKey{0, 5}));
    EXPECT_EQ(renderer->ui.vertices.buffer, 0u);
    EXPECT_TRUE(changes.free.empty());
}

// The texture numbers are plain values, as the table makes no GL calls. The replaced entry is
// returned because the table no longer holds its texture name, which the caller needs to delete
// it.
TEST(UiTextureTable, InsertGivesBackTheReplacedEntry) {
    UiTextureTable table;
    EXPECT_FALSE(insert_ui_texture(table, {1, 1}, {11, UiFilter::linear}));
    const std::optional<UiTexture> old = insert_ui_texture(table, {1, 1}, {12, UiFilter::nearest});
    ASSERT_TRUE(old);
    EXPECT_EQ(old->texture, 11u);
    EXPECT_EQ(table.at({1, 1}).texture, 12u);
    // Differs from {1, 1} in the first part only, so both parts of the key must count.
    EXPECT_FALSE(insert_ui_texture(table, {0, 1}, {13, UiFilter::linear}));
    EXPECT_EQ(table.size(), 2u);
}

}  // namespace
}  // namespace varlo::testing
