// The map surfaces step on the whole client: the shadow picture, the tints
// and repeat size, and the floor, wall and sky images, with pictures written
// into the test's own data folder.

#include "varlo/view/map_surfaces_step.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using testing::console_lines;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The PNG writer passes its encoded bytes here with the context pointer it was given. Appending
// keeps what came before, should the bytes arrive in several pieces.
void append_to(void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

// A PNG of RGBA pixels in one row.
std::string png_row(const Bytes& rgba) {
    Bytes out;
    // Four bytes a pixel: the 20 bytes of the colour test below make a picture 5 wide. The last
    // argument of the write is the length of a row in bytes.
    const int width = static_cast<int>(rgba.size() / 4);
    stbi_write_png_to_func(append_to, &out, width, 1, 4, rgba.data(), width * 4);
    return {out.begin(), out.end()};
}

// An opaque grey square PNG.
std::string png_square(int side) {
    // Three bytes a pixel, red, green and blue, all 100; without an alpha channel the picture
    // reads as opaque.
    const Bytes pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side) * 3, 100);
    Bytes out;
    stbi_write_png_to_func(append_to, &out, side, side, 3, pixels.data(), side * 3);
    return {out.begin(), out.end()};
}

class MapSurfacesStep : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        ASSERT_NE(app, nullptr);
    }

    void set(std::string_view name, std::string_view value) {
        set_cvar(app->console, *find_cvar(app->console, name), value);
    }

    // The lines one step printed.
    Lines step() {
        // Remembers how many lines there were, so that those from the start and from earlier steps
        // are left out. It relies on the console keeping its old lines during the step.
        const std::size_t before = console_lines(*app).size();
        map_surfaces_step(*app);
        const Lines lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Refers to the last texture added, so it must be asked for again after a step that adds
    // another.
    const CapturedFrame& newest_texture() const { return harness.display.added_textures.back(); }

    std::uint8_t alpha_at(const CapturedFrame& image, std::uint32_t row, std::uint32_t column) const {
        // Pixels lie row by row, four bytes each with alpha last: row 0, column 2 is at 2 x 4 + 3
        // = 11.
        return image.rgba[(static_cast<std::size_t>(row) * image.width + column) * 4 + 3];
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(MapSurfacesStep, TheFirstFrameMakesTheBuiltInBlobOnce) {
    const std::size_t before = harness.display.added_textures.size();
    EXPECT_EQ(step(), Lines{});
    ASSERT_EQ(harness.display.added_textures.size(), before + 1);
    const CapturedFrame& blob = newest_texture();
    ASSERT_EQ(blob.width, 64u);
    ASSERT_EQ(blob.height, 64u);
    EXPECT_EQ(alpha_at(blob, 32, 32), 191);
    // 12 pixels from the middle of a radius of 32 is 0.375, still on the flat inner part with the
    // full alpha of 191.
    EXPECT_EQ(alpha_at(blob, 20, 32), 191);  // d below 0.4
    EXPECT_EQ(alpha_at(blob, 0, 0), 0);
    EXPECT_EQ(alpha_at(blob, 63, 63), 0);
    EXPECT_EQ(alpha_at(blob, 32, 0), 0);  // past the rim
    // The three channels joined by or are 0 only when each of them is, so the whole blob is black.
    for (std::size_t i = 0; i < blob.rgba.size(); i += 4) ASSERT_EQ(blob.rgba[i] | blob.rgba[i + 1] | blob.rgba[i + 2], 0);
    // The harness numbers textures by their place in the list, so the new one's number is the
    // count from before.
    EXPECT_EQ(app->surfaces.shadow_texture, before);
    // With the cvar's text unchanged the second step must not make another texture.
    step();
    EXPECT_EQ(harness.display.added_textures.size(), before + 1);
}

TEST_F(MapSurfacesStep, TheStartUpSquareKeepsItsAlphaAndLosesItsColour) {
    step();
    set("cg_shadowimage", "square.png");
    EXPECT_EQ(step(), Lines{});
    // This picture has transparency of its own, so its alpha is used as the mask and the colour is
    // blackened. An opaque one is treated differently, as the next test shows.
    const CapturedFrame& square = newest_texture();
    ASSERT_FALSE(square.rgba.empty());
    for (std::size_t i = 0; i < square.rgba.size(); i += 4) {
        ASSERT_EQ(square.rgba[i + 3], 200) << i;
        ASSERT_EQ(square.rgba[i] | square.rgba[i + 1] | square.rgba[i + 2], 0) << i;
    }
}

TEST_F(MapSurfacesStep, AnOpaquePictureBecomesAMaskByItsBrightness) {
    harness.write_data_file("shadows/colours.png", png_row({255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255,
                                                            0, 0, 255, 255, 0, 0, 0, 255}));
    set("cg_shadowimage", "colours.png");
    EXPECT_EQ(step(), Lines{});
    const CapturedFrame& mask = newest_texture();
    ASSERT_EQ(mask.width, 5u);
    // White, red, green, blue and black. The values fit weights of 0.3, 0.6 and 0.1 with the
    // fraction cut off: red 76.5 becomes 76, green is 153 and blue 25.5 becomes 25.
    const std::vector<std::uint8_t> alphas{255, 76, 153, 25, 0};
    for (std::uint32_t column = 0; column < 5; ++column) EXPECT_EQ(alpha_at(mask, 0, column), alphas[column]);
}

TEST_F(MapSurfacesStep, AMissingShadowFileSaysItsFullPathAndTakesTheBlob) {
    set("cg_shadowimage", "nothing.png");
    const std::string path = (harness.data_folder() / "shadows" / "nothing.png").string();
    EXPECT_EQ(step(), Lines{"cg_shadowimage: can't read " + path + ", using the built-in shadow"});
    EXPECT_EQ(newest_texture().width, 64u);
    // The missing file is reported once and not in each frame.
    EXPECT_EQ(step(), Lines{});
}

TEST_F(MapSurfacesStep, ARendererRefusalLeavesNoShadowUntilTheTextChanges) {
    // Makes the harness display refuse textures with this text, which the step prints behind its
    // own prefix.
    harness.display.failures["texture"] = "out of memory";
    EXPECT_EQ(step(), Lines{"shadow image: out of memory"});
    EXPECT_FALSE(app->surfaces.shadow_texture.has_value());
    EXPECT_EQ(step(), Lines{});
}

TEST_F(MapSurfacesStep, AFloorNameIsLookedUpWheneverItsTextChanges) {
    harness.write_data_file("textures/tiles.png", png_square(8));
    set("r_floortexture", "tiles");
    EXPECT_EQ(step(), Lines{"r_floortexture: loaded textures/tiles.png (8x8)"});
    EXPECT_EQ(harness.display.floor_image, std::make_pair(8u, 8u));
    EXPECT_EQ(step(), Lines{});
    set("r_floortexture", " tiles ");
    // The text is compared as typed, so added spaces count as a change and cause a new lookup, but
    // the name is trimmed before the file is searched.
    EXPECT_EQ(step(), Lines{"r_floortexture: loaded textures/tiles.png (8x8)"});
    set("r_floortexture", "");
    EXPECT_EQ(step(), Lines{});
    // An empty name removes the image and prints nothing.
    EXPECT_FALSE(harness.display.floor_image.has_value());
}

TEST_F(MapSurfacesStep, AWallImageTheRendererRefusesKeepsTheOneBefore) {
    harness.write_data_file("textures/bricks.png", png_square(4));
    harness.write_data_file("textures/stone.png", png_square(2));
    set("r_walltexture", "bricks");
    step();
    harness.display.failures["wall"] = "no memory";
    set("r_walltexture", "stone");
    // The file itself was read, hence the first line; the refusal comes afterwards, when it is
    // handed to the renderer. The 4x4 bricks stay in place.
    EXPECT_EQ(step(), (Lines{"r_walltexture: loaded textures/stone.png (2x2)", "r_walltexture: no memory"}));
    EXPECT_EQ(harness.display.wall_image, std::make_pair(4u, 4u));
    set("r_walltexture", "nosuch");
    EXPECT_EQ(step(), Lines{"r_walltexture: no image called nosuch (a png, tga or jpg in your .varlo/textures "
                            "folder), using the map's own look"});
    // A name without a file, unlike a refusal, does take the earlier image away.
    EXPECT_FALSE(harness.display.wall_image.has_value());
}

TEST_F(MapSurfacesStep, SkyFacesOfTwoSizesGiveNoSky) {
    for (const char* face : {"rt", "bk", "lf", "ft", "dn"}) {
        harness.write_data_file(std::string("textures/space_") + face + ".png", png_square(16));
    }
    harness.write_data_file("textures/space_up.png", png_square(8));
    // The night sky has this one face only, so its lookup gets past rt and stops at bk.
    harness.write_data_file("textures/night_rt.png", png_square(4));
    set("r_sky", "space");
    EXPECT_EQ(step(), Lines{"r_sky: the six sky images must be the same size, but textures/space_up.png is 8x8 and "
                            "the first is 16x16, using no sky"});
    EXPECT_FALSE(harness.display.sky_faces.has_value());
    // Replacing the file alone would go unnoticed; the leading space set next changes the cvar's
    // text and brings on a new lookup.
    harness.write_data_file("textures/space_up.png", png_square(16));
    set("r_sky", " space");
    // The line shows the name as typed, with its leading space, hence the two spaces in a row.
    EXPECT_EQ(step(), Lines{"r_sky: loaded  space (16x16)"});
    EXPECT_EQ(harness.display.sky_faces, std::make_pair(16u, 16u));
    set("r_sky", "night");
    EXPECT_EQ(step(), Lines{"r_sky: no image called night_bk (a png, tga or jpg in your .varlo/textures folder), "
                            "using no sky"});
    // The sky loaded before is dropped when the new one is incomplete.
    EXPECT_FALSE(harness.display.sky_faces.has_value());
}

TEST_F(MapSurfacesStep, TheRepeatSizeIsAtLeastOneAndAnUnreadTintIsWhite) {
    struct Case {
        const char* scale;
        float expected;
    };
    // 0 and -3 are raised to 1 and a word also gives 1, so the repeat size cannot be zero or
    // negative.
    for (const Case& c : {Case{"0", 1}, Case{"-3", 1}, Case{"x", 1}, Case{"256", 256}}) {
        set("r_texturescale", c.scale);
        step();
        EXPECT_EQ(harness.display.surface_look.texture_scale, c.expected) << c.scale;
    }
    set("r_floortint", "808080");
    set("r_walltint", "xyz");
    set("r_skytint", "ff0000");
    step();
    const SurfaceLook& look = harness.display.surface_look;
    // Hex 80 is 128, and channels run from 0 to 1, so each is about 0.502.
    for (float channel : look.floor_tint) EXPECT_NEAR(channel, 128.0f / 255.0f, 1e-6f);
    EXPECT_EQ(look.wall_tint, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(look.sky_tint, (std::array<float, 3>{1, 0, 0}));
}

}  // namespace
}  // namespace varlo
