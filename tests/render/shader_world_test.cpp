// The world program drawn alone over one face: light from the lightmap or
// the vertex colour, the procedural grid, and the floor and wall images
// with their projections and tints.

#include <gtest/gtest.h>

#include <cmath>

#include "render/shader_constants.hpp"
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {
namespace {

using ShaderWorld = GlFixture;

using Vec3 = std::array<float, 3>;

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A face spanned by the world axes `u` and `v`, `scale` world units a pixel,
// whose pixel (0, 0) corner sits at u0, v0: pixel (x, y) sees the world
// point u0 + scale (x + 0.5) along u and v0 + scale (y + 0.5) along v.
struct Face {
    Vec3 u{1, 0, 0};
    Vec3 v{0, 1, 0};
    float scale = 1;
    float u0 = 0;
    float v0 = 0;

    Matrix view_proj() const {
        Matrix m{};
        for (std::size_t j = 0; j < 3; ++j) {
            m[j * 4 + 0] = u[j] / (32 * scale);
            m[j * 4 + 1] = -v[j] / (24 * scale);
        }
        m[12] = -u0 / (32 * scale) - 1;
        m[13] = 1 + v0 / (24 * scale);
        m[14] = 0.5f;
        m[15] = 1;
        return m;
    }

    // Four corners as a strip: position, normal, (u, v, layer), colour.
    std::vector<float> vertices(const Vec3& normal, const Vec3& uv_layer, const Vec3& colour) const {
        std::vector<float> out;
        for (const auto& [a, b] : std::vector<std::pair<float, float>>{{0, 0}, {0, 48}, {64, 0}, {64, 48}}) {
            for (std::size_t j = 0; j < 3; ++j) out.push_back((u0 + scale * a) * u[j] + (v0 + scale * b) * v[j]);
            out.insert(out.end(), normal.begin(), normal.end());
            out.insert(out.end(), uv_layer.begin(), uv_layer.end());
            out.insert(out.end(), colour.begin(), colour.end());
        }
        return out;
    }
};

struct WorldScene {
    Face face;
    Vec3 normal{0, 0, 1};
    Vec3 uv_layer{0.5f, 0.5f, -1};
    Vec3 colour{0.5f, 0.5f, 0.5f};
    world_shader::Camera camera{};
};

class WorldDraw {
public:
    explicit WorldDraw(Renderer& renderer) : renderer_(renderer), world_(renderer, ShaderProgram::world) {
        lightmap_ = texture_array(1, 1, 1, {200, 100, 50, 255});
        floor_ = texture_2d(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});      // red | green
        wall_ = texture_2d(2, 1, {0, 0, 255, 255, 255, 255, 0, 255});      // blue | yellow
        world_.texture(0, GL_TEXTURE_2D_ARRAY, lightmap_, true, false);
        world_.texture(1, GL_TEXTURE_2D, floor_, false, true);
        world_.texture(2, GL_TEXTURE_2D, wall_, false, true);
    }
    ~WorldDraw() {
        for (const GLuint name : {lightmap_, floor_, wall_}) glDeleteTextures(1, &name);
    }

    template <typename Check>
    void run(WorldScene scene, Check check) {
        scene.camera.view_proj = scene.face.view_proj();
        world_.constants(scene.camera);
        world_.vertices(scene.face.vertices(scene.normal, scene.uv_layer, scene.colour), {3, 3, 3, 3});
        renderer_.begin_frame({0, 0, 0, 1});
        world_.draw(GL_TRIANGLE_STRIP, 4);
        check();
        EXPECT_TRUE(renderer_.end_frame());
    }

private:
    Renderer& renderer_;
    ShaderDraw world_;
    GLuint lightmap_ = 0, floor_ = 0, wall_ = 0;
};

constexpr Vec3 light{0.30304575f, 0.50507629f, 0.80812204f};

TEST_F(ShaderWorld, LightFromTheLightmapOrTheVertexColourKeepsItsHue) {
    WorldDraw world(*renderer);
    struct Case {
        const char* what;
        Vec3 uv_layer;
        Vec3 colour;
        float vertex_light;
        Rgba expected;
    };
    // 0.72 grey times (1, 0.5, 0.25): 2 x 200 / 255 ~ 1.569 is the largest channel.
    const Rgba hue{184, 92, 46, 255};
    const std::vector<Case> cases{
        {"lightmap texel 200, 100, 50", {0.5f, 0.5f, 0}, {0, 0, 0}, 0, hue},
        {"vertex colour at layer -1, doubled and normalised", {0.5f, 0.5f, -1}, {0.8f, 0.4f, 0.2f}, 0, hue},
        {"vertex light overrides the lightmap", {0.5f, 0.5f, 0}, {0.8f, 0.4f, 0.2f}, 1, hue},
        {"dim vertex colour is only doubled", {0.5f, 0.5f, -1}, {0.25f, 0.25f, 0.25f}, 0, {92, 92, 92, 255}},
    };
    for (const Case& c : cases) {
        WorldScene scene;
        scene.uv_layer = c.uv_layer;
        scene.colour = c.colour;
        scene.camera.vertex_light = c.vertex_light;
        world.run(scene, [&] { EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 30, 20), c.expected)) << c.what; });
    }
}

// The grid formula at pixel (x, y) of a face seen as Face{scale 8, -256, -192}.
Rgba grid_expected(int x, int y, float shade) {
    const float wx = -256.0f + 8.0f * (static_cast<float>(x) + 0.5f);
    const float wy = -192.0f + 8.0f * (static_cast<float>(y) + 0.5f);
    const auto pixels = [](float world, float cell) {
        const float cells = world / cell;
        return std::abs(cells - std::round(cells)) / (8.0f / cell);
    };
    const float fine = 1 - std::min(1.0f, std::min(pixels(wx, 64), pixels(wy, 64)));
    const float coarse = 1 - std::min(1.0f, std::min(pixels(wx, 512), pixels(wy, 512)));
    const float line = std::max(0.3f * fine, 0.7f * coarse);
    const auto channel = [&](float base) { return static_cast<int>(std::lround(base * shade * (1 - 0.5f * line) * 255)); };
    return {channel(0.45f), channel(0.47f), channel(0.5f), 255};
}

TEST_F(ShaderWorld, GridLinesOnBothCellSizesWithTheShade) {
    WorldDraw world(*renderer);
    const Face face{{1, 0, 0}, {0, 1, 0}, 8, -256, -192};
    // On the 512 and 64 borders at x = 0, on a 64 border only, between lines.
    const std::vector<std::pair<int, int>> probes{{31, 10}, {32, 10}, {7, 5}, {8, 13}, {3, 3}, {20, 29}, {31, 23}};
    struct Case {
        Vec3 normal;
        float vertex_light;
    };
    const Vec3 away{-light[0], -light[1], -light[2]};
    for (const Case& c : std::vector<Case>{{{0, 0, 1}, 0}, {{0, 0, 1}, 1}, {away, 0}}) {
        WorldScene scene;
        scene.face = face;
        scene.normal = c.normal;
        scene.uv_layer = {0, 0, -2};
        scene.camera.vertex_light = c.vertex_light;
        const float shade = 0.6f + 0.4f * dot(c.normal, light);  // 0.2 when turned away
        world.run(scene, [&] {
            for (const auto& [x, y] : probes) {
                EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, x, y), grid_expected(x, y, shade)))
                    << x << ", " << y << " shade " << shade;
            }
        });
    }
    // The probes do cross lines: a line pixel is darker than open ground.
    EXPECT_LT(grid_expected(31, 10, 1)[0], grid_expected(3, 3, 1)[0]);
    EXPECT_LT(grid_expected(7, 5, 1)[0], grid_expected(3, 3, 1)[0]);
}

TEST_F(ShaderWorld, FloorAndWallImagesWithTheirProjectionsAndTints) {
    WorldDraw world(*renderer);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, yellow{255, 255, 0, 255}, grey{184, 184, 184, 255};
    struct Case {
        const char* what;
        Vec3 normal;
        float textured, floor_image, wall_image;
        Float4 floor_tint, wall_tint;
        Rgba expected;  // at pixel (50, 10): world x 50.5, y 10.5
    };
    const Float4 plain{1, 1, 1, 1};
    const Float4 halve_red{0.5f, 1, 1, 1};
    const std::vector<Case> cases{
        // Floor projection (x, -y): s = 50.5 / 64 falls on the second texel.
        {"floor image on a floor", {0, 0, 1}, 1, 1, 1, plain, plain, green},
        // n.z exactly 0.7 is a floor, but projects like a wall: s = y = 10.5 / 64.
        {"n.z 0.7 takes the floor image, wall projection", {0.71414284f, 0, 0.7f}, 1, 1, 1, plain, plain, red},
        // A ceiling is no floor: the wall image, projected in the (x, y) plane.
        {"ceiling takes the wall image", {0, 0, -1}, 1, 1, 1, plain, plain, yellow},
        {"floor with only the wall image stays grey", {0, 0, 1}, 1, 0, 1, plain, plain, grey},
        {"no images when not textured", {0, 0, 1}, 0, 1, 1, halve_red, plain, grey},
        {"floor tint when textured, image or not", {0, 0, 1}, 1, 0, 0, halve_red, plain, {92, 184, 184, 255}},
        {"wall tint on a ceiling", {0, 0, -1}, 1, 0, 0, plain, halve_red, {92, 184, 184, 255}},
    };
    for (const Case& c : cases) {
        WorldScene scene;
        scene.normal = c.normal;
        scene.camera.textured = c.textured;
        scene.camera.floor_image = c.floor_image;
        scene.camera.wall_image = c.wall_image;
        scene.camera.repeats = 1.0f / 64.0f;
        scene.camera.floor_tint = c.floor_tint;
        scene.camera.wall_tint = c.wall_tint;
        world.run(scene, [&] { EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 50, 10), c.expected)) << c.what; });
    }
}

}  // namespace
}  // namespace varlo::testing
