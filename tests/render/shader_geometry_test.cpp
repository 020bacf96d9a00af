// The line, decal and model programs drawn alone, against their formulas.

#include <gtest/gtest.h>

#include "render/shader_constants.hpp"
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {
namespace {

using ShaderGeometry = GlFixture;

// clip = (x, y, z / 2, z): w grows with z, so a segment spans two depths.
constexpr Matrix perspective_by_z{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0};

// Makes the four strip corners of one segment. Each holds 11 floats: its own end, the other end,
// the side and the colour, matching the component list {3, 3, 1, 4}.
std::vector<float> line_quad(std::array<float, 3> a, std::array<float, 3> b, Float4 colour) {
    std::vector<float> out;
    const auto corner = [&](const std::array<float, 3>& at, const std::array<float, 3>& other, float side) {
        out.insert(out.end(), at.begin(), at.end());
        out.insert(out.end(), other.begin(), other.end());
        out.push_back(side);
        out.insert(out.end(), colour.begin(), colour.end());
    };
    // The far end's direction points back, so its sides swap.
    corner(a, b, 1);
    // Since the sides swap at b, corner 1 at a and corner -1 at b lie on the same edge of the
    // line. This order keeps the strip zigzagging instead of crossing itself.
    corner(a, b, -1);
    corner(b, a, -1);
    corner(b, a, 1);
    return out;
}

// The ends differ in w, so a width that was not corrected for perspective would come out uneven
// between the left and right columns.
TEST_F(ShaderGeometry, LineIsEightPixelsWideAtBothDepthsAndKeepsAlpha) {
    ShaderDraw line(*renderer, ShaderProgram::line);
    line.constants(line_shader::Camera{perspective_by_z, {32, 24, 4, 0}});
    // Projects to (-0.5, 0) at w = 1 and (0.5, 0) at w = 3: columns 16 to 48, about row 24.
    line.vertices(line_quad({-0.5f, 0, 1}, {1.5f, 0, 3}, {1, 0.5f, 0, 0.5f}), {3, 3, 1, 4});
    // Clearing to zero alpha means that the 128 read back can only come from the line's own alpha
    // of 0.5.
    renderer->begin_frame({0, 0, 0, 0});
    line.draw(GL_TRIANGLE_STRIP, 4);
    // Columns 18 and 46 sit two pixels inside the ends at 16 and 48. The rows run past both edges:
    // 20 to 27 are the eight covered ones, four on each side of the middle.
    for (const int column : {18, 32, 46}) {
        for (int row = 18; row < 30; ++row) {
            const bool inside = row >= 20 && row < 28;
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, column, row),
                                  inside ? Rgba{255, 128, 0, 128} : Rgba{0, 0, 0, 0}))
                << column << ", " << row;
        }
    }
    ASSERT_TRUE(renderer->end_frame());
}

// Both ends coincide, so the segment has no direction to widen across. Every pixel of the captured
// frame must keep the black clear colour.
TEST_F(ShaderGeometry, ASegmentOnOnePointDrawsNothing) {
    ShaderDraw line(*renderer, ShaderProgram::line);
    line.constants(line_shader::Camera{perspective_by_z, {32, 24, 4, 0}});
    line.vertices(line_quad({0.1f, 0.1f, 2}, {0.1f, 0.1f, 2}, {1, 1, 1, 1}), {3, 3, 1, 4});
    // `this->` is required, because the variable being declared already hides the fixture's
    // frame() in its own initialiser.
    const CapturedFrame frame = this->frame({0, 0, 0, 1}, [&] { line.draw(GL_TRIANGLE_STRIP, 4); });
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        // Alpha is left out of the sum, since captures force it to 255.
        ASSERT_EQ(frame.rgba[i] + frame.rgba[i + 1] + frame.rgba[i + 2], 0) << i / 4;
    }
}

// A full-target quad in clip space at depth 0.5: position, then the rest.
std::vector<float> clip_quad(const std::vector<float>& rest, float x0 = -1, float x1 = 1) {
    std::vector<float> out;
    // Left and right edges in strip order. All four corners get the same `rest`, so those
    // attributes are constant across the quad.
    const float corners[4][2] = {{x0, 1}, {x0, -1}, {x1, 1}, {x1, -1}};
    for (const auto& corner : corners) {
        out.insert(out.end(), {corner[0], corner[1], 0.5f});
        out.insert(out.end(), rest.begin(), rest.end());
    }
    return out;
}

// The texel's alpha of 200 times the vertex alpha of 0.5 gives 100. Clearing to white shows that
// the black comes from the shader.
TEST_F(ShaderGeometry, DecalIsBlackWithImageAlphaTimesVertexAlpha) {
    ShaderDraw decal(*renderer, ShaderProgram::decal);
    const GLuint image = texture_2d(1, 1, {255, 255, 255, 200});
    decal.texture(0, GL_TEXTURE_2D, image, false, false);
    decal.constants(decal_shader::Camera{identity_matrix()});
    decal.vertices(clip_quad({0.5f, 0.5f, 0.5f}), {3, 2, 1});
    renderer->begin_frame({1, 1, 1, 1});
    decal.draw(GL_TRIANGLE_STRIP, 4);
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 30, 20), {0, 0, 0, 100}));
    ASSERT_TRUE(renderer->end_frame());
    // ShaderDraw does not own the texture, so the test deletes it.
    glDeleteTextures(1, &image);
}

// The length of (3, 5, 8) is the square root of 98, about 9.8995, and 3 / 9.8995 gives lx. A
// normal equal to this vector faces the light fully.
constexpr float lx = 0.30304575f, ly = 0.50507629f, lz = 0.80812204f;  // normalize(3, 5, 8)

// One draw of the model program: `alpha` is that of the skin's single texel, while `bright` and
// `outline` go straight into the Camera block.
struct ModelCase {
    const char* what;
    float alpha;
    std::array<float, 3> normal;
    Float4 bright;
    Float4 outline;
    Rgba expected;  // blue (0, 0, 255): discarded
};

TEST_F(ShaderGeometry, ModelSkinLightBrightDarknessAndOutlinePass) {
    const Rgba discarded{0, 0, 255, 255};
    // The skin is 0.4 grey, or 102. Full light gives 112 and the lowest light 0.65 x 102 = 66. The
    // side-on normal has a dot product of 0 with the light and matches the one turned away, so
    // light does not fall below that floor. Bright cases skip the light: 102 x (0.5, 1, 0.25) is
    // (51, 102, 26).
    const std::vector<ModelCase> cases{
        {"alpha 0.5 drawn, lit full", 0.5f, {lx, ly, lz}, {}, {}, {112, 112, 112, 255}},
        {"alpha 0.49 discarded", 0.49f, {lx, ly, lz}, {}, {}, discarded},
        {"turned away: light 0.65", 1.0f, {-lx, -ly, -lz}, {}, {}, {66, 66, 66, 255}},
        {"side on: light 0.65", 1.0f, {-ly, lx, 0}, {}, {}, {66, 66, 66, 255}},
        {"bright tints opaque texels", 0.5f, {lx, ly, lz}, {0.5f, 1, 0.25f, 1}, {}, {51, 102, 26, 255}},
        {"bright keeps and leaves clear texels", 0.2f, {lx, ly, lz}, {0.5f, 1, 0.25f, 1}, {}, {102, 102, 102, 255}},
        {"darkness 1 is black", 1.0f, {lx, ly, lz}, {}, {0, 0, 0, 1}, {0, 0, 0, 255}},
        {"bright with darkness 1 is black", 1.0f, {lx, ly, lz}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 255}},
        {"outline of a clear texel discarded", 0.2f, {lx, ly, lz}, {}, {0, 0, 1, 0}, discarded},
        {"outline of an opaque texel black", 0.6f, {lx, ly, lz}, {}, {0, 0, 1, 0}, {0, 0, 0, 255}},
        {"bright outline never discarded", 0.2f, {lx, ly, lz}, {1, 1, 1, 1}, {0, 0, 1, 0}, {0, 0, 0, 255}},
    };
    for (const ModelCase& c : cases) {
        ShaderDraw model(*renderer, ShaderProgram::model);
        // A float texture keeps 0.49 and 0.5 apart without rounding them to bytes, which matters
        // right at the discard threshold.
        const GLuint skin = texture_2d(1, 1, {0.4f, 0.4f, 0.4f, c.alpha}, GL_RGBA32F);
        model.texture(0, GL_TEXTURE_2D, skin, false, false);
        model.constants(model_shader::Camera{identity_matrix(), c.bright, c.outline});
        model.vertices(clip_quad({c.normal[0], c.normal[1], c.normal[2], 0.5f, 0.5f}), {3, 3, 2});
        // The blue clear colour is what remains where the shader discards the pixel.
        renderer->begin_frame({0, 0, 1, 1});
        model.draw(GL_TRIANGLE_STRIP, 4);
        EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 30, 20), c.expected)) << c.what;
        ASSERT_TRUE(renderer->end_frame());
        glDeleteTextures(1, &skin);
    }
}

// Uses w = 2 to tell a push scaled by w from an unscaled one. Unscaled, the quad would move only 4
// pixels, to columns 20 to 36, and columns 22 and 38 would both fail.
TEST_F(ShaderGeometry, OutlinePushesAlongTheClipNormalTimesW) {
    ShaderDraw model(*renderer, ShaderProgram::model);
    const GLuint skin = texture_2d(1, 1, {255, 255, 255, 255});
    model.texture(0, GL_TEXTURE_2D, skin, false, false);
    // w = 2 everywhere; x from -0.5 to 0 (columns 16 to 32), normals along +x.
    const Matrix doubled{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
    model.constants(model_shader::Camera{doubled, {}, {0.25f, 0, 1, 0}});
    model.vertices(clip_quad({1, 0, 0, 0.5f, 0.5f}, -0.5f, 0.0f), {3, 3, 2});
    renderer->begin_frame({0, 0, 1, 1});
    model.draw(GL_TRIANGLE_STRIP, 4);
    // 0.25 x w = 0.5 in clip, 0.25 after the divide: 8 pixels to the right.
    for (const auto& [column, black] : std::vector<std::pair<int, bool>>{{22, false}, {25, true}, {38, true}, {41, false}}) {
        // The push moves the quad from columns 16 to 32 to columns 24 to 40, so 22 and 41 must
        // stay blue while 25 and 38 turn black.
        EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, column, 20), black ? Rgba{0, 0, 0, 255} : Rgba{0, 0, 255, 255}))
            << column;
    }
    ASSERT_TRUE(renderer->end_frame());
    glDeleteTextures(1, &skin);
}

}  // namespace
}  // namespace varlo::testing
