// Textures, the floor, wall and sky slots, and their limits on llvmpipe.

#include <epoxy/gl.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/render/gl_fixture.hpp"

namespace varlo::testing {
namespace {

// Tightly packed RGBA, four bytes a pixel. Channels must lie in 0..255, as the cast would wrap
// anything else.
std::vector<std::uint8_t> solid(std::uint32_t width, std::uint32_t height, Rgba colour) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        for (const int c : colour) bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

// Reads the number of levels fixed when the storage was allocated, not how many have been filled.
// The call takes the texture's name directly, so no binding changes.
GLint levels_of(GLuint texture) {
    GLint levels = 0;
    glGetTextureParameteriv(texture, GL_TEXTURE_IMMUTABLE_LEVELS, &levels);
    return levels;
}

// Read back as a pass would sample it: once its chain is complete.
Rgba texel(const Renderer& renderer, GLuint texture, GLint level, GLint x, GLint y, GLint layer = 0) {
    (void)renderer.ready(texture);
    std::array<std::uint8_t, 4> out{};
    // Reads a single texel, so four bytes are enough. The z offset picks the layer of an array
    // texture and stays 0 for a plain 2D one.
    glGetTextureSubImage(texture, level, x, y, layer, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 4, out.data());
    return {out[0], out[1], out[2], out[3]};
}

using Textures = GlFixture;

// The longer side decides, halved and rounded down until it is 1: 300, 150, 75, 37, 18, 9, 4, 2, 1
// makes nine levels, and 255 needs only eight.
TEST(MipLevels, WholeChainDownToOnePixel) {
    EXPECT_EQ(mip_level_count(1, 1), 1u);
    EXPECT_EQ(mip_level_count(300, 200), 9u);
    EXPECT_EQ(mip_level_count(256, 1), 9u);
    EXPECT_EQ(mip_level_count(255, 3), 8u);
}

TEST_F(Textures, FullMipChainsFilledOnTheGpu) {
    const std::vector<std::uint8_t> one = solid(1, 1, {9, 8, 7, 6});
    Result<std::uint32_t> single = create_texture(*renderer, {1, 1, one});
    ASSERT_TRUE(single) << single.error();
    EXPECT_EQ(levels_of(*single), 1);

    const std::vector<std::uint8_t> big = solid(300, 200, {0, 0, 0, 255});
    Result<std::uint32_t> chain = create_texture(*renderer, {300, 200, big});
    ASSERT_TRUE(chain) << chain.error();
    EXPECT_EQ(levels_of(*chain), 9);

    // Top row white, bottom row black: the top level keeps the rows in order
    // and the next level averages them.
    std::vector<std::uint8_t> rows = solid(2, 1, {255, 255, 255, 255});
    const std::vector<std::uint8_t> black = solid(2, 1, {0, 0, 0, 255});
    rows.insert(rows.end(), black.begin(), black.end());
    Result<std::uint32_t> striped = create_texture(*renderer, {2, 2, rows});
    ASSERT_TRUE(striped);
    // The top level must be an exact copy, so the tolerance is 0.
    EXPECT_TRUE(near_rgba(texel(*renderer, *striped, 0, 0, 0), {255, 255, 255, 255}, 0));
    EXPECT_TRUE(near_rgba(texel(*renderer, *striped, 0, 1, 1), {0, 0, 0, 255}, 0));
    // The average of 255 and 0 is 127.5, which may round either way, hence the tolerance of 2.
    EXPECT_TRUE(near_rgba(texel(*renderer, *striped, 1, 0, 0), {128, 128, 128, 255}, 2));
    // Textures from `create_texture` belong to the caller, so the test deletes them; those from
    // `add_texture` are kept in `renderer->textures`.
    for (const GLuint name : {*single, *chain, *striped}) glDeleteTextures(1, &name);
}

// Identical images are not merged: each call appends and answers the next index. A refused image
// must leave the list at three entries, or the indices handed out later would shift.
TEST_F(Textures, AddTextureAppendsAndAnswersTheIndex) {
    const std::vector<std::uint8_t> bytes = solid(4, 4, {1, 2, 3, 4});
    EXPECT_EQ(add_texture(*renderer, {4, 4, bytes}), TextureId{0});
    EXPECT_EQ(add_texture(*renderer, {4, 4, bytes}), TextureId{1});
    EXPECT_EQ(add_texture(*renderer, {4, 4, bytes}), TextureId{2});
    const auto limit = static_cast<std::uint32_t>(renderer->max_texture_size());
    // One pixel beyond the limit in one direction only keeps the buffer small.
    const std::vector<std::uint8_t> wide = solid(limit + 1, 1, {0, 0, 0, 0});
    EXPECT_FALSE(add_texture(*renderer, {limit + 1, 1, wide}));
    EXPECT_EQ(renderer->textures.size(), 3u);
}

// Here the height is too large, where the other limit tests use the width.
TEST_F(Textures, AnImageAboveTheLimitFailsBeforeGl) {
    const auto limit = static_cast<std::uint32_t>(renderer->max_texture_size());
    const std::vector<std::uint8_t> tall = solid(1, limit + 1, {0, 0, 0, 0});
    const Result<std::uint32_t> refused = create_texture(*renderer, {1, limit + 1, tall});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), fmt::format("an image of 1x{} exceeds the GPU's limit of {} pixels a side", limit + 1, limit));
    // A clean error state shows that the size was refused before any GL call could fail on it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each slot is set, refused and cleared on its own, and a change to one must not touch the other.
TEST_F(Textures, FloorAndWallSlots) {
    const std::vector<std::uint8_t> bytes = solid(2, 2, {5, 6, 7, 8});
    ASSERT_TRUE(set_wall_texture(*renderer, ImageView{2, 2, bytes}));
    ASSERT_TRUE(set_floor_texture(*renderer, ImageView{2, 2, bytes}));
    const std::uint32_t wall = renderer->wall_texture;
    ASSERT_NE(wall, 0u);

    const auto limit = static_cast<std::uint32_t>(renderer->max_texture_size());
    const std::vector<std::uint8_t> wide = solid(limit + 1, 1, {0, 0, 0, 0});
    // A refused image must leave the old one in place. Reading its texel back as well shows that
    // the texture still exists and not just its name in the slot.
    EXPECT_FALSE(set_wall_texture(*renderer, ImageView{limit + 1, 1, wide}));
    EXPECT_EQ(renderer->wall_texture, wall);
    EXPECT_TRUE(near_rgba(texel(*renderer, wall, 0, 1, 1), {5, 6, 7, 8}, 0));

    // An empty optional clears the slot to 0, the name that stands for no texture.
    ASSERT_TRUE(set_floor_texture(*renderer, std::nullopt));
    EXPECT_EQ(renderer->floor_texture, 0u);
    EXPECT_EQ(renderer->wall_texture, wall);
    ASSERT_TRUE(set_wall_texture(*renderer, std::nullopt));
    EXPECT_EQ(renderer->wall_texture, 0u);
}

// The faces are not square, so the test can tell which side sets the inset: half a texel of the
// 256 side, not of the 512 side.
TEST_F(Textures, SkyFacesBecomeSixLayersWithAHalfTexelInset) {
    std::array<std::vector<std::uint8_t>, 6> faces;
    SkyFaces sky{512, 256, {}};
    for (std::size_t i = 0; i < 6; ++i) {
        // Red rises and green falls by 40 a layer, so swapped layers show up: layer 3 is (120,
        // 135, 7).
        faces[i] = solid(512, 256, {static_cast<int>(i) * 40, 255 - static_cast<int>(i) * 40, 7, 255});
        sky.faces[i] = faces[i];
    }
    ASSERT_TRUE(upload_sky_faces(*renderer, sky));
    EXPECT_FLOAT_EQ(renderer->sky_inset, 0.5f / 256.0f);
    GLint depth = 0;
    glGetTextureLevelParameteriv(renderer->sky_faces, 0, GL_TEXTURE_DEPTH, &depth);
    // For an array texture the depth is its number of layers.
    EXPECT_EQ(depth, 6);
    // Unlike the images from `create_texture`, the sky has a single level and no mip chain.
    EXPECT_EQ(levels_of(renderer->sky_faces), 1);
    for (GLint layer = 0; layer < 6; ++layer) {
        EXPECT_TRUE(near_rgba(texel(*renderer, renderer->sky_faces, 0, 100, 100, layer), {layer * 40, 255 - layer * 40, 7, 255}, 0));
    }
    ASSERT_TRUE(upload_sky_faces(*renderer, std::nullopt));
    EXPECT_EQ(renderer->sky_faces, 0u);
}

// A wrong byte count ends the program instead of returning an error. EXPECT_DEATH runs the
// statement in a child process and matches the text against its error output, so the test itself
// goes on.
TEST_F(Textures, MismatchedSizesAreBrokenInvariants) {
    // A 2 x 2 RGBA image needs 16 bytes, so this is one short.
    const std::vector<std::uint8_t> short_bytes(15);
    EXPECT_DEATH((void)create_texture(*renderer, {2, 2, short_bytes}), "texture size");
    SkyFaces sky{2, 2, {}};
    const std::vector<std::uint8_t> face(16);
    for (auto& slot : sky.faces) slot = face;
    // Only the fifth face is wrong, so checking just the first would not be enough.
    sky.faces[4] = short_bytes;
    EXPECT_DEATH((void)upload_sky_faces(*renderer, sky), "sky face size");
}

}  // namespace
}  // namespace varlo::testing
