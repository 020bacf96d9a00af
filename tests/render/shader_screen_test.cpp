// The UI, sky and post programs drawn alone into 64 x 48 targets after the
// fixture's warm-up frame, against the numbers of their formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/shader_constants.hpp"
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {
namespace {

using ShaderScreen = GlFixture;

// A quad in points as two triangles: x0, y0, x1, y1, uv 0..1, one colour.
std::vector<float> ui_quad(float x0, float y0, float x1, float y1, Float4 colour) {
    // Each vertex is eight floats, position, uv and colour, which is the {2, 2, 4} layout the
    // tests pass to `vertices`.
    std::vector<float> out;
    // Both triangles share the diagonal from (x1, y0) to (x0, y1), so six vertices cover the quad
    // without an index buffer.
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& corner : corners) {
        // The uv divides by the quad's extent, so x1 must differ from x0 and y1 from y0; a quad
        // with no width would produce NaN coordinates.
        out.insert(out.end(), {corner[0], corner[1], (corner[0] - x0) / (x1 - x0), (corner[1] - y0) / (y1 - y0)});
        out.insert(out.end(), colour.begin(), colour.end());
    }
    return out;
}

// Two quads of one point each sit in opposite corners of the target. A flipped y axis would swap
// red and green between top and bottom, and the neighbours that must stay clear catch an offset or
// a scale that spills over.
TEST_F(ShaderScreen, UiPointsMapToPixelsFromTheTopLeft) {
    ShaderDraw ui(*renderer, ShaderProgram::ui);
    // A white texel multiplies to one, so the pixels show the vertex colours alone.
    const GLuint white = texture_2d(1, 1, {255, 255, 255, 255});
    ui.texture(0, GL_TEXTURE_2D, white, false, false);
    // The screen size equals the target's, which makes one point exactly one pixel.
    ui.constants(ui_shader::Screen{{64, 48}, {}});
    renderer->begin_frame({0, 0, 0, 0});
    std::vector<float> quads = ui_quad(0, 0, 1, 1, {1, 0, 0, 1});
    const std::vector<float> corner = ui_quad(63, 47, 64, 48, {0, 1, 0, 1});
    quads.insert(quads.end(), corner.begin(), corner.end());
    ui.vertices(quads, {2, 2, 4});
    ui.draw(GL_TRIANGLES, 12);
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 0, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 1, 0), {0, 0, 0, 0}));
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 0, 1), {0, 0, 0, 0}));
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 63, 47), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 62, 47), {0, 0, 0, 0}));
    ASSERT_TRUE(renderer->end_frame());
    glDeleteTextures(1, &white);
}

// The channels have different factors so that a swapped or skipped one shows: 200 x 0.5 = 100, 100
// x 1 = 100, 50 x 0.25 = 12.5, about 13, and alpha 255 x 0.5 = 127.5, about 128.
TEST_F(ShaderScreen, UiMultipliesAllFourChannels) {
    ShaderDraw ui(*renderer, ShaderProgram::ui);
    const GLuint texture = texture_2d(1, 1, {200, 100, 50, 255});
    ui.texture(0, GL_TEXTURE_2D, texture, false, false);
    ui.constants(ui_shader::Screen{{64, 48}, {}});
    renderer->begin_frame({0, 0, 0, 0});
    ui.vertices(ui_quad(0, 0, 64, 48, {0.5f, 1.0f, 0.25f, 0.5f}), {2, 2, 4});
    ui.draw(GL_TRIANGLES, 6);
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 30, 20), {100, 100, 13, 128}));
    ASSERT_TRUE(renderer->end_frame());
    glDeleteTextures(1, &texture);
}

// Six 4 x 4 layers, each one colour; layer 0 has a left column of one
// colour and a right column of another, to show the inset's clamp.
constexpr std::array<Rgba, 6> layer_colours{{{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255},
                                             {200, 200, 0, 255}, {0, 200, 200, 255}, {200, 0, 200, 255}}};
// Only layer 0 has edge columns that differ from its middle. A sample of this colour proves that
// the lookup reached x = 0, as `right_column` does for x = 3.
constexpr Rgba left_column{10, 20, 30, 255};
constexpr Rgba right_column{250, 240, 230, 255};

// Texels are pushed by layer, then row, then column, with four floats each in 0..255. The caller
// owns the returned texture and deletes it.
GLuint sky_layers() {
    std::vector<float> texels;
    for (std::size_t layer = 0; layer < 6; ++layer) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                Rgba colour = layer_colours[layer];
                if (layer == 0 && x == 0) colour = left_column;
                if (layer == 0 && x == 3) colour = right_column;
                for (const int c : colour) texels.push_back(static_cast<float>(c));
            }
        }
    }
    return texture_array(4, 4, 6, texels);
}

// An inverse view-projection under which every pixel looks along `d`: the
// direction is far minus near, the matrix's z column.
Matrix looking_along(float x, float y, float z) { return {0, 0, 0, 0, 0, 0, 0, 0, x, y, z, 0, 0, 0, 0, 1}; }

// Draws one whole frame and reads the middle pixel; under `looking_along` any pixel would give the
// same answer. The frame's end is checked with EXPECT because gtest's ASSERT macros cannot be used
// in a function that returns a value.
Rgba sky_colour(ShaderDraw& sky, Renderer& renderer, Matrix inverse, Float4 tint = {1, 1, 1, 1}) {
    // The inset is half a texel of a 4-texel face: 0.5 / 4 = 0.125.
    sky.constants(sky_shader::Sky{inverse, {0.125f, 0.125f}, {}, tint});
    renderer.begin_frame({0, 0, 0, 0});
    sky.draw(GL_TRIANGLES, 3);
    const Rgba colour = framebuffer_pixel(renderer, 32, 24);
    EXPECT_TRUE(renderer.end_frame());
    return colour;
}

// The layers in this table are one flat colour each, so a wrong face shows whatever the uv is. The
// +x direction is tested apart from the table because layer 0 is not flat.
TEST_F(ShaderScreen, SkyFacesByDirection) {
    ShaderDraw sky(*renderer, ShaderProgram::sky);
    const GLuint faces = sky_layers();
    sky.texture(0, GL_TEXTURE_2D_ARRAY, faces, true, true);
    struct Case {
        std::array<float, 3> direction;
        std::size_t layer;
    };
    // The last two rows tie |y| with |z|, and y wins: (0.5, 1, 1) takes layer 1 and not the +z
    // layer 4.
    const std::vector<Case> cases{{{0, 0, 1}, 4},   {{0, 0, -1}, 5},   {{0, 1, 0}, 1},     {{0, -1, 0}, 3},
                                  {{-1, 0, 0}, 2},  {{0.5f, 1, 1}, 1}, {{-0.5f, -1, 1}, 3}};
    for (const Case& c : cases) {
        const Rgba colour = sky_colour(sky, *renderer, looking_along(c.direction[0], c.direction[1], c.direction[2]));
        EXPECT_TRUE(near_rgba(colour, layer_colours[c.layer])) << c.layer;
    }
    // Along +x the centre of layer 0 lies between its two middle columns.
    EXPECT_TRUE(near_rgba(sky_colour(sky, *renderer, looking_along(1, 0, 0)), layer_colours[0]));
    // |x| = |y| = |z| takes the x face: (1, -1, 1) lands on layer 0's right edge.
    EXPECT_TRUE(near_rgba(sky_colour(sky, *renderer, looking_along(1, -1, 1)), right_column));
    glDeleteTextures(1, &faces);
}

// On the +x face u grows as y falls, so y = -1 reaches the right edge and y = 1 the left.
TEST_F(ShaderScreen, SkyClampsToTheInsetSoNoSampleCrossesTheEdge) {
    ShaderDraw sky(*renderer, ShaderProgram::sky);
    const GLuint faces = sky_layers();
    // A repeating linear sampler would blend the right edge with the left
    // column at u = 1; the clamp to 1 - inset keeps the right column pure.
    sky.texture(0, GL_TEXTURE_2D_ARRAY, faces, true, true);
    // u is clamped to 1 - 0.125 = 0.875, and 0.875 x 4 = 3.5 is the centre of column 3, where
    // linear filtering gives that column the full weight.
    EXPECT_TRUE(near_rgba(sky_colour(sky, *renderer, looking_along(1, -1, 0)), right_column));
    // At the other end 0.125 x 4 = 0.5 is the centre of column 0.
    EXPECT_TRUE(near_rgba(sky_colour(sky, *renderer, looking_along(1, 1, 0)), left_column));
    glDeleteTextures(1, &faces);
}

// Checks colour, alpha and depth in one draw, so it sets up the depth state itself and does not go
// through `sky_colour`.
TEST_F(ShaderScreen, SkyTintHalvesOpaqueOnTheFarPlane) {
    ShaderDraw sky(*renderer, ShaderProgram::sky);
    const GLuint faces = sky_layers();
    sky.texture(0, GL_TEXTURE_2D_ARRAY, faces, true, true);
    const float half = 128.0f / 255.0f;  // tint 808080
    // The tint's alpha is 0 on purpose: the pixel must still come out with alpha 255, so the tint
    // may only scale the colour.
    sky.constants(sky_shader::Sky{looking_along(0, 1, 0), {0.125f, 0.125f}, {}, {half, half, half, 0.0f}});
    renderer->begin_frame({0, 0, 0, 0});
    // The clear below acts on the bound draw framebuffer, so the renderer's own must be bound
    // first.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer->framebuffer());
    // Clearing to 0.5 makes the later reading mean something: a depth of 1 can then only come from
    // the sky draw.
    const float middle_depth = 0.5f;
    glClearBufferfv(GL_DEPTH, 0, &middle_depth);
    // OpenGL writes no depth while the depth test is off. GL_ALWAYS is needed too, since a
    // fragment at 1.0 would fail a less-than test against the stored 0.5.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    sky.draw(GL_TRIANGLES, 3);
    glDisable(GL_DEPTH_TEST);
    // 200 x 128 / 255 is about 100.4, which gives 100 in the green channel of layer 1.
    EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 10, 40), {0, 100, 0, 255}));
    float depth = 0;
    // `glReadPixels` reads from the bound read framebuffer and counts rows from the bottom. The
    // row order does not matter here, as the sky covers the whole target at one depth.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, renderer->framebuffer());
    glReadPixels(10, 40, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    EXPECT_EQ(depth, 1.0f);
    ASSERT_TRUE(renderer->end_frame());
    glDeleteTextures(1, &faces);
}

// The post program over a scene texture of the target's size.
class PostDraw {
public:
    // `scene_bytes` must hold 64 x 48 x 4 values. The scene is bound with linear filtering and
    // clamped edges, the sampling that `CpuScene::sample` repeats.
    PostDraw(Renderer& renderer, const std::vector<float>& scene_bytes)
        : renderer_(renderer), post_(renderer, ShaderProgram::post) {
        scene_ = texture_2d(64, 48, scene_bytes);
        post_.texture(0, GL_TEXTURE_2D, scene_, true, false);
    }
    ~PostDraw() { glDeleteTextures(1, &scene_); }

    // Draws with `size` and hands the frame's pixels to `check`.
    template <typename Check>
    void run(Float2 size, Check check) {
        // `size` is what the shader is told, not the target's real size. The scanline test can
        // therefore ask for the bands of a 1080-row screen while drawing only 48 rows.
        post_.constants(post_shader::Post{size, {}});
        renderer_.begin_frame({0, 0, 0, 1});
        post_.draw(GL_TRIANGLES, 3);
        // The check runs while the frame is still open, between the draw and `end_frame`, where
        // the other tests read their pixels too.
        check();
        EXPECT_TRUE(renderer_.end_frame());
    }

private:
    Renderer& renderer_;
    ShaderDraw post_;
    GLuint scene_ = 0;
};

std::vector<float> black_scene() {
    std::vector<float> bytes;
    for (int i = 0; i < 64 * 48; ++i) bytes.insert(bytes.end(), {0, 0, 0, 255});
    return bytes;
}

// Black isolates the scanlines: the glow stays at zero below its threshold and the darkness factor
// is 1, so each pixel is the added light or nothing.
TEST_F(ShaderScreen, PostScanlinesOverBlack) {
    PostDraw post(*renderer, black_scene());
    struct Case {
        float rows;
        // Height of one band in rows, lit and unlit bands alternating: with 3, rows 0 to 2 are lit
        // and rows 3 to 5 are not.
        int period;
    };
    // 900 / 360 = 2.5 rounds to the even 2; 1260 / 360 = 3.5 to 4.
    const std::vector<Case> cases{{1080, 3}, {900, 2}, {1260, 4}, {899, 2}, {720, 2}, {48, 2}};
    // 0.035 x 255 = 8.9, rounded to 9.
    const int lit = 9;  // 0.035 of 255
    for (const Case& c : cases) {
        post.run({64, c.rows}, [&] {
            // Sixteen rows hold two full lit and unlit pairs even at the largest period, 4.
            for (int row = 0; row < 16; ++row) {
                const bool even_band = (row / c.period) % 2 == 0;
                EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 7, row), {even_band ? lit : 0, even_band ? lit : 0,
                                                                              even_band ? lit : 0, 255}, 1))
                    << c.rows << " rows, row " << row;
            }
        });
    }
}

// The post formula evaluated on the CPU over the same scene, with bilinear
// clamped sampling of 8-bit texels.
struct CpuScene {
    std::vector<float> bytes;  // 64 x 48 RGBA, 0..255
    std::array<float, 3> texel(int x, int y) const {
        // Coordinates outside the scene take the nearest edge texel, as a clamped sampler does;
        // taps near the border rely on it.
        x = std::clamp(x, 0, 63);
        y = std::clamp(y, 0, 47);
        const std::size_t at = (static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4;
        return {bytes[at] / 255.0f, bytes[at + 1] / 255.0f, bytes[at + 2] / 255.0f};
    }
    std::array<float, 3> sample(float u, float v) const {
        // Texel centres lie at half steps, hence the 0.5. The centre of pixel 24 has u = 24.5 /
        // 64, which gives x = 24 and a fraction of 0, so the texel comes back unblended.
        const float x = u * 64.0f - 0.5f;
        const float y = v * 48.0f - 0.5f;
        // This must be floor and not a plain cast: x = -0.5 has to give texel -1 with fraction
        // 0.5, where truncation would give texel 0 with fraction -0.5.
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = x - static_cast<float>(x0);
        const float fy = y - static_cast<float>(y0);
        std::array<float, 3> out{};
        for (std::size_t c = 0; c < 3; ++c) {
            const float top = texel(x0, y0)[c] * (1 - fx) + texel(x0 + 1, y0)[c] * fx;
            const float bottom = texel(x0, y0 + 1)[c] * (1 - fx) + texel(x0 + 1, y0 + 1)[c] * fx;
            out[c] = top * (1 - fy) + bottom * fy;
        }
        return out;
    }
    Rgba post(int px, int py) const {
        const float u = (static_cast<float>(px) + 0.5f) / 64.0f;
        const float v = (static_cast<float>(py) + 0.5f) / 48.0f;
        std::array<float, 3> glow{};
        // Twelve directions, 30 degrees apart, each with one tap 2 pixels out and one 5 pixels
        // out. Dividing the offsets by 64 and 48 separately keeps the ring round in pixels.
        for (int k = 0; k < 12; ++k) {
            const double angle = 30.0 * k * std::numbers::pi / 180.0;
            const float ex = static_cast<float>(std::cos(angle));
            const float ey = static_cast<float>(std::sin(angle));
            const auto near_tap = sample(u + 2 * ex / 64.0f, v + 2 * ey / 48.0f);
            const auto far_tap = sample(u + 5 * ex / 64.0f, v + 5 * ey / 48.0f);
            // The clamp is applied to each pair of taps, so a dark direction cannot cancel a
            // bright one. Two white taps give 1 + 0.6 - 0.35 = 1.25, a white far tap alone 0.25.
            for (std::size_t c = 0; c < 3; ++c) glow[c] += std::max(near_tap[c] + 0.6f * far_tap[c] - 0.35f, 0.0f);
        }
        const auto centre = sample(u, v);
        // Scanlines fade with brightness and are gone once the luma reaches 1/8, since 8 x 0.125 =
        // 1.
        const float dark = 1 - std::clamp(8 * (0.299f * centre[0] + 0.587f * centre[1] + 0.114f * centre[2]), 0.0f, 1.0f);
        const float add = (py / 2) % 2 == 0 ? 0.035f : 0.0f;  // period 2 at 48 rows
        Rgba out{0, 0, 0, 255};
        for (std::size_t c = 0; c < 3; ++c) {
            // Clamping comes before the scaling to bytes, so a white centre with glow on top stays
            // at 255.
            out[c] = static_cast<int>(std::lround(std::clamp(centre[c] + 0.0375f * glow[c] + add * dark, 0.0f, 1.0f) * 255));
        }
        return out;
    }
};

TEST_F(ShaderScreen, PostGlowAroundAWhiteSquareFollowsTheFormula) {
    CpuScene scene{black_scene()};
    for (int y = 16; y < 32; ++y) {
        for (int x = 24; x < 40; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)) * 4;
            scene.bytes[at] = scene.bytes[at + 1] = scene.bytes[at + 2] = 255;
        }
    }
    // The same bytes feed the texture and the CPU formula, so the two sides can differ only in the
    // arithmetic.
    PostDraw post(*renderer, scene.bytes);
    // On the edge, just outside it, at the taps' reach, diagonally off a
    // corner, and far away.
    const std::vector<std::pair<int, int>> probes{{24, 20}, {23, 20}, {22, 21}, {20, 20}, {19, 24}, {42, 18},
                                                  {31, 33}, {31, 35}, {22, 14}, {41, 33}, {5, 5},   {30, 24}};
    post.run({64, 48}, [&] {
        for (const auto& [x, y] : probes) {
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, x, y), scene.post(x, y))) << x << ", " << y;
        }
    });
}

}  // namespace
}  // namespace varlo::testing
