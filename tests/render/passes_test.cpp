// The passes after the world in one scene: the sky on the far plane, the
// shadow decals and the lines with their state hand-over and depth copy, and
// the post pass's copy of the frame.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "render/line_segments.hpp"
#include "render/post_pass.hpp"
#include "render/scene.hpp"
#include "render/sky_pass.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"
#include "tests/render/shader_draw.hpp"

namespace varlo::testing {
namespace {

using Passes = GlFixture;
using F3 = std::array<float, 3>;

// Six faces of one colour each, in layer order +x, +y, -x, -y, up, down.
const std::array<Rgba, 6> face_colours{{{255, 0, 0, 255},
                                        {0, 255, 0, 255},
                                        {0, 0, 255, 255},
                                        {255, 255, 0, 255},
                                        {0, 255, 255, 255},
                                        {255, 0, 255, 255}}};

// Owns the bytes of six faces so that a test can hold them in a local across the upload; faces()
// hands them over in the index order of face_colours, which is also the order of the view axes in
// the tests.
struct SkyImages {
    std::uint32_t width, height;
    std::array<std::vector<std::uint8_t>, 6> pixels;
    SkyFaces faces() const {
        SkyFaces f{width, height, {}};
        for (std::size_t i = 0; i < 6; ++i) f.faces[i] = pixels[i];
        return f;
    }
};

// Gives each face width x height pixels of four bytes, so an 8 x 8 face holds 256 bytes. With one
// flat colour per face, a centre pixel tells which face was sampled, but not how the image is
// turned within it.
SkyImages solid_faces(std::uint32_t width, std::uint32_t height) {
    SkyImages images{width, height, {}};
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::uint32_t p = 0; p < width * height; ++p) {
            for (const int c : face_colours[i]) images.pixels[i].push_back(static_cast<std::uint8_t>(c));
        }
    }
    return images;
}

// Looking along `direction` from the origin.
Matrix4 look(const F3& direction) {
    // ortho_view takes the vector from the scene back towards the viewer, hence the negation:
    // looking along +x passes (-1, 0, 0). ShadowScene passes (0, 0, 1) for the same reason, to
    // look down from above. The final 32 and 24 put the origin at the pixel the tests read.
    return ortho_view({0, 0, 0}, {-direction[0], -direction[1], -direction[2]}, 1, target_width, target_height, 32, 24);
}

// The depth and blend states the tests compare after a scene, with the bound draw framebuffer. The
// first three defaults are the opposite of what the world leaves (GL_LESS, writes on, blending
// off), so a query that wrote nothing shows up as a mismatch.
struct GlState {
    GLint depth_func = 0;
    GLboolean depth_mask = GL_FALSE;
    GLboolean blend = GL_TRUE;
    GLint framebuffer = 0;
    bool operator==(const GlState&) const = default;
};

// Has to run between draw_scene and end_frame, as scene_frame's body does, because it reads
// whatever state the last pass left bound.
GlState gl_state() {
    GlState state;
    glGetIntegerv(GL_DEPTH_FUNC, &state.depth_func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &state.depth_mask);
    state.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &state.framebuffer);
    return state;
}

// One frame: the scene, then the body with the framebuffer still ours.
template <typename Body>
void scene_frame(Renderer& renderer, const SceneInputs& inputs, std::array<float, 4> clear, Body body) {
    renderer.begin_frame(clear);
    // A failure is recorded without returning, so end_frame below still closes the frame that
    // begin_frame opened.
    EXPECT_TRUE(draw_scene(renderer, inputs));
    body();
    EXPECT_TRUE(renderer.end_frame());
}

// No faces have been uploaded here, so the blue clear has to survive at the centre. GL_LESS is the
// second sign that the sky was skipped: once it draws, its GL_LEQUAL stays bound, as the next test
// checks.
TEST_F(Passes, WithoutFacesTheSkyDrawsNothingAndTheWorldStatesStay) {
    scene_frame(*renderer, world_scene(look({1, 0, 0}), false), {0, 0, 1, 1}, [&] {
        EXPECT_EQ(framebuffer_pixel(*renderer, 32, 24), (Rgba{0, 0, 255, 255}));
        EXPECT_EQ(gl_state(), (GlState{GL_LESS, GL_TRUE, GL_FALSE, static_cast<GLint>(renderer->framebuffer())}));
    });
}

TEST_F(Passes, TheSkyShowsTheFaceOfEachViewAxisBehindTheWorld) {
    const SkyImages images = solid_faces(8, 8);
    ASSERT_TRUE(upload_sky_faces(*renderer, images.faces()));
    // Same order as face_colours, so one index serves both: axis 2 looks along -x and must show
    // face 2, blue.
    const std::array<F3, 6> axes{{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
    for (std::size_t i = 0; i < 6; ++i) {
        scene_frame(*renderer, world_scene(look(axes[i]), false), {0, 0, 0, 0}, [&] {
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 32, 24), face_colours[i])) << "axis " << i;
            GLint func = 0;
            glGetIntegerv(GL_DEPTH_FUNC, &func);
            EXPECT_EQ(func, GL_LEQUAL) << "the sky's depth state stays bound";
        });
    }
    // Cleared depth 1.0 takes the sky (LESS_EQUAL); a world quad hides it.
    ASSERT_TRUE(upload_world(*renderer, screen_quad(-1, {0.5f, 0.5f, 0.5f}), {}));
    // The full-screen quad is narrowed to the left half: vertices with negative x go to -1 and the
    // rest to 0. Column 10 then lies on the quad, while column 50, at clip x of about 0.58, keeps
    // the cleared depth. Only "not black" is asked there, so the check does not depend on which
    // face the identity view hits.
    std::vector<WorldMeshVertex> left = screen_quad(-1, {0.5f, 0.5f, 0.5f});
    for (WorldMeshVertex& v : left) v.position[0] = v.position[0] < 0 ? -1.0f : 0.0f;
    ASSERT_TRUE(upload_world(*renderer, left, {}));
    scene_frame(*renderer, world_scene(identity_view(), false), {0, 0, 0, 1}, [&] {
        EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 10, 24), {184, 184, 184, 255}));
        EXPECT_NE(framebuffer_pixel(*renderer, 50, 24), (Rgba{0, 0, 0, 255})) << "the sky fills the cleared half";
    });
}

TEST_F(Passes, TheSkyBlockHasTheInverseTheInsetAndTheTintAndHalvesTheFaces) {
    // The faces are 256 x 128, yet the inset expected below is half a texel of a 128-texel side on
    // both axes: the width is halved and the height is already 128.
    const SkyImages images = solid_faces(256, 128);
    ASSERT_TRUE(upload_sky_faces(*renderer, images.faces()));
    renderer->sky.tint = {128.0f / 255, 128.0f / 255, 128.0f / 255};
    const Matrix4 view = look({1, 0, 0});
    scene_frame(*renderer, world_scene(view, false), {0, 0, 0, 0}, [&] {
        sky_shader::Sky block{};
        // The uniform buffer is read back after the draw, so the block holds what this frame
        // wrote. The read copies sizeof block bytes over the struct, so its layout has to match
        // the buffer's.
        glGetNamedBufferSubData(renderer->sky.sky, 0, sizeof block, &block);
        EXPECT_EQ(block.inset, (Float2{0.5f / 128, 0.5f / 128}));
        EXPECT_EQ(block._pad, (Float2{0, 0}));
        EXPECT_EQ(block.tint, (Float4{128.0f / 255, 128.0f / 255, 128.0f / 255, 1}));
        // The block's matrix undoes the view: view x inverse = identity.
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t col = 0; col < 4; ++col) {
                float sum = 0;
                // Both matrices are stored by columns, so element (row, k) is at k * 4 + row:
                // view[12] is row 0, column 3. A product taken with rows and columns swapped would
                // test the transposes instead.
                for (std::size_t k = 0; k < 4; ++k) sum += view[k * 4 + row] * block.inverse_view_proj[col * 4 + k];
                EXPECT_NEAR(sum, row == col ? 1.0f : 0.0f, 1e-4f) << row << col;
            }
        }
        // Face 0 is pure red, and 255 x 128/255 gives 128. The frame was cleared to alpha 0, so
        // the 255 in alpha comes from the sky itself.
        EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 32, 24), {128, 0, 0, 255})) << "half red, alpha 1";
    });
}

// A white-lit floor at z = 0 seen from above, 1 unit a pixel, with shadows.
class ShadowScene {
public:
    // Sets up what every shadow frame shares: the floor in the world buffers, the two-texel image
    // and the view from above. At one unit a pixel, the floor's 128 units reach past all edges of
    // the target, so no probe falls off it.
    explicit ShadowScene(Renderer& renderer) : renderer_(renderer) {
        std::vector<WorldMeshVertex> floor;
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{{-64, -64}, {64, -64}, {64, 64}, {-64, -64}, {64, 64}, {-64, 64}}) {
            floor.push_back({{x, y, 0}, {0, 0, 1}, {0, 0, -1}, {0.5f, 0.5f, 0.5f}});
        }
        EXPECT_TRUE(upload_world(renderer, floor, {}));
        // Image: alpha 0 on the left texel, 1 on the right.
        const std::vector<std::uint8_t> ramp{255, 255, 255, 0, 255, 255, 255, 255};
        // In a two-texel row the texel centres lie at u = 0.25 and 0.75. The tests use exactly
        // these, so the alpha read is 0 or 1 with no blend between the neighbours.
        Result<TextureId> id = add_texture(renderer, ImageView{2, 1, ramp});
        EXPECT_TRUE(id);
        texture = id ? *id : 0;
        view = ortho_view({0, 0, 0}, {0, 0, 1}, 1, target_width, target_height, 32, 24);
    }

    // A quad over x in [x0, x1], y in [-8, 8] at height z, of one texel
    // column (u) and vertex alpha.
    static void quad(std::vector<DecalVertex>& out, float x0, float x1, float z, float u, float alpha) {
        // Two triangles written out as six separate vertices, without indices. A test that edits
        // the quad it added last relies on this by taking the final six.
        for (const auto& [x, y] : std::vector<std::pair<float, float>>{{x0, -8}, {x1, -8}, {x1, 8}, {x0, -8}, {x1, 8}, {x0, 8}}) {
            out.push_back({{x, y, z}, {u, 0.5f}, alpha});
        }
    }

    // The vertices are passed on as a span, so the vector has to outlive the returned inputs and
    // the frame drawn from them. Without an id the scene's own image is used; a test passes one
    // only to name a texture that does not exist.
    SceneInputs inputs(const std::vector<DecalVertex>& vertices, std::optional<TextureId> id = std::nullopt) const {
        SceneInputs in = world_scene(view, false);
        in.decals = {id.value_or(texture), std::span<const DecalVertex>(vertices)};
        return in;
    }

    TextureId texture = 0;
    Matrix4 view{};

private:
    Renderer& renderer_;
};

// Each shadow scales the floor by 1 - texel alpha x vertex alpha. At half strength 184 becomes 92,
// and where two such quads overlap it becomes 46, so the decals must blend one after another and
// must not hide each other through depth.
TEST_F(Passes, ShadowsDarkenByTheirAlphaAndStopAtTheFloor) {
    ShadowScene scene(*renderer);
    std::vector<DecalVertex> vertices;
    ShadowScene::quad(vertices, -30, -10, 0, 0.75f, 0.5f);  // half strength
    ShadowScene::quad(vertices, -30, -20, 0, 0.75f, 0.5f);  // overlapping the left half of it
    ShadowScene::quad(vertices, -6, 2, 0, 0.25f, 1.0f);     // texel alpha 0
    ShadowScene::quad(vertices, 6, 14, 0, 0.75f, 1.0f);     // full strength
    // Sloping through the floor: above it for x < 24, below beyond.
    ShadowScene::quad(vertices, 18, 30, 0, 0.75f, 1.0f);
    // Tilts the last quad by its six vertices: z is 8 at x = 18 and -8 at x = 30, crossing the
    // floor at x = 24. The probe at 20 sees z of about 4.7, above the floor, and the one at 28
    // sees -6, which the depth test rejects.
    for (std::size_t i = vertices.size() - 6; i < vertices.size(); ++i) {
        vertices[i].position[2] = vertices[i].position[0] < 24 ? 8.0f : -8.0f;
    }
    const Rgba floor{184, 184, 184, 255};
    scene_frame(*renderer, scene.inputs(vertices), {0, 0, 0, 1}, [&] {
        // Pixel column x sees world x - 32 + 0.5.
        struct Probe {
            const char* what;
            int x;
            Rgba want;
        };
        for (const Probe& p : std::vector<Probe>{{"no shadow", 16, floor},
                                                 {"one half shadow", -15, {92, 92, 92, 255}},
                                                 {"two half shadows", -25, {46, 46, 46, 255}},
                                                 {"texel alpha 0", -2, floor},
                                                 {"alpha 1", 10, {0, 0, 0, 255}},
                                                 {"the part above the floor", 20, {0, 0, 0, 255}},
                                                 {"the part below the floor", 28, floor}}) {
            // Adding 32 turns world x into a column: probe -25 reads column 7, whose centre is
            // world -24.5, inside both half-strength quads. Row 24 is next to y = 0, well within
            // the quads' -8 to 8.
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, p.x + 32, 24), p.want)) << p.what;
        }
        EXPECT_EQ(gl_state(), (GlState{GL_LESS, GL_TRUE, GL_FALSE, static_cast<GLint>(renderer->framebuffer())}))
            << "the world's states again";
    });
}

// Each case must leave the floor's plain colour and the world's states, whether the decals are
// hidden by depth or there is nothing to draw.
TEST_F(Passes, ShadowsBelowTheFloorAndSkippedBatchesLeaveTheWorld) {
    ShadowScene scene(*renderer);
    std::vector<DecalVertex> below;
    ShadowScene::quad(below, -30, 30, -1, 0.75f, 1.0f);
    const std::vector<DecalVertex> empty;
    struct Case {
        const char* what;
        SceneInputs inputs;
    };
    // Sets a valid texture but leaves the vertices at their default, unlike the empty-list case,
    // which passes a span over an empty vector. The size of the texture list, used in the last
    // case, is the first id past its end.
    SceneInputs none = world_scene(scene.view, false);
    none.decals.texture = scene.texture;
    const std::vector<Case> cases{{"below the floor", scene.inputs(below)},
                                  {"an empty list", scene.inputs(empty)},
                                  {"no list", none},
                                  {"a texture beyond the list", scene.inputs(below, renderer->textures.size())}};
    for (const Case& c : cases) {
        scene_frame(*renderer, c.inputs, {0, 0, 0, 1}, [&] {
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 32, 24), {184, 184, 184, 255})) << c.what;
            EXPECT_EQ(gl_state(), (GlState{GL_LESS, GL_TRUE, GL_FALSE, static_cast<GLint>(renderer->framebuffer())}))
                << c.what;
        });
    }
}

TEST(LineSegments, SegmentsBehindTheCameraAreDroppedOrCutAtHalfW) {
    // w = x: the camera looks along +x.
    Matrix4 view{};
    // Column-major storage makes index 3 the x term of w, so an end's x coordinate is also its w
    // and the cases can be read off directly.
    view[3] = 1;  // row 4, column 1
    view[0] = 1;
    view[5] = 1;
    view[10] = 1;
    const Float4 red{1, 0, 0, 1};
    // Starts with three stale vertices, so an empty result proves that the call clears its output
    // and does not append. The segment's far end has w = 0.25: in front of the camera, yet still
    // dropped, because the limit is 0.5 and not 0.
    std::vector<LineVertex> out(3);
    expand_line_segments(view, std::vector<LineSegment>{{red, {-1, 0, 0}, {0.25f, 5, 0}}}, out);
    EXPECT_TRUE(out.empty()) << "both ends behind";

    struct Case {
        F3 start, end;
        F3 kept_start, kept_end;
    };
    // From x = -1 to x = 2, w reaches 0.5 halfway, so y is cut at half of 3, which is 1.5. The
    // second case swaps the ends to show that either one can be cut while the order is kept; the
    // third lies wholly in front and passes unchanged.
    for (const Case& c : std::vector<Case>{{{-1, 0, 0}, {2, 3, 0}, {0.5f, 1.5f, 0}, {2, 3, 0}},
                                           {{2, 3, 0}, {-1, 0, 0}, {2, 3, 0}, {0.5f, 1.5f, 0}},
                                           {{1, 1, 1}, {3, 2, 1}, {1, 1, 1}, {3, 2, 1}}}) {
        expand_line_segments(view, std::vector<LineSegment>{{red, c.start, c.end}}, out);
        ASSERT_EQ(out.size(), 6u);
        const F3& s = c.kept_start;
        const F3& e = c.kept_end;
        // Two triangles, each vertex carrying its own end, the opposite end and a side. At the end
        // point `other` points back, so an offset taken from the direction towards `other` flips
        // there: side -1 at e lies on the same edge as side 1 at s.
        const std::vector<std::tuple<F3, F3, float>> expected{{s, e, 1}, {s, e, -1}, {e, s, -1},
                                                               {s, e, -1}, {e, s, 1},  {e, s, -1}};
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(out[i].position, std::get<0>(expected[i])) << i;
            EXPECT_EQ(out[i].other, std::get<1>(expected[i])) << i;
            EXPECT_EQ(out[i].side, std::get<2>(expected[i])) << i;
            EXPECT_EQ(out[i].colour, red);
        }
    }
}

// A wall quad at depth 0.5 over the left half, lines across the whole width.
class LineScene {
public:
    explicit LineScene(Renderer& renderer) {
        std::vector<WorldMeshVertex> wall = screen_quad(-1, {0.5f, 0.5f, 0.5f});
        // Moves the right-hand vertices to x = 0, so columns from 32 on stay clear and one frame
        // shows a line both against the wall and against nothing.
        for (WorldMeshVertex& v : wall) v.position[0] = v.position[0] < 0 ? -1.0f : 0.0f;
        EXPECT_TRUE(upload_world(renderer, wall, {}));
    }
    // A green horizontal segment at row 24, at depth z.
    static LineSegment across(float z) { return {{0, 1, 0, 1}, {-1, 0, z}, {1, 0, z}}; }
};

TEST_F(Passes, LinesShowInFrontOfAWallAndHideBehindIt) {
    LineScene scene(*renderer);
    const std::vector<LineSegment> in_front{LineScene::across(0.25f)};
    const std::vector<LineSegment> behind{LineScene::across(0.75f)};
    struct Case {
        const char* what;
        const std::vector<LineSegment>* lines;
        float width;
        Rgba on_wall;
        Rgba on_clear;
    };
    const Rgba wall{184, 184, 184, 255};
    const Rgba green{0, 255, 0, 255};
    const Rgba clear{0, 0, 0, 255};
    // The wall stands at depth 0.5, so a line at 0.25 shows over it and one at 0.75 shows only on
    // the clear half. A negative width must draw nothing at all, which leaves both halves as they
    // were.
    for (const Case& c : std::vector<Case>{{"in front", &in_front, 4, green, green},
                                           {"behind the wall", &behind, 4, wall, green},
                                           {"negative width", &in_front, -4, wall, clear}}) {
        SceneInputs inputs = world_scene(identity_view(), false);
        inputs.lines = *c.lines;
        inputs.line_width = c.width;
        scene_frame(*renderer, inputs, {0, 0, 0, 1}, [&] {
            // Rows 23 and 24 straddle the line's centre at y = 0.
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 10, 23), c.on_wall)) << c.what;
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 50, 24), c.on_clear)) << c.what;
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 50, 30), clear)) << c.what << ": the width";
            EXPECT_EQ(gl_state(), (GlState{GL_LESS, GL_TRUE, GL_FALSE, static_cast<GLint>(renderer->framebuffer())}))
                << c.what;
        });
    }
}

// The copy is made on first need: a frame without lines leaves its name at 0, the first frame with
// lines creates it, and a frame after a resize has to replace it, since it must match the new
// target's size.
TEST_F(Passes, TheDepthCopyIsTakenOnlyWithLinesAndFollowsTheSize) {
    LineScene scene(*renderer);
    scene_frame(*renderer, world_scene(identity_view(), false), {0, 0, 0, 1}, [] {});
    EXPECT_EQ(renderer->lines.depth_copy, 0u) << "no lines, no copy";
    const std::vector<LineSegment> lines{LineScene::across(0.25f)};
    SceneInputs inputs = world_scene(identity_view(), false);
    inputs.lines = lines;
    inputs.line_width = 2;
    scene_frame(*renderer, inputs, {0, 0, 0, 1}, [] {});
    const std::uint32_t first = renderer->lines.depth_copy;
    ASSERT_NE(first, 0u);
    EXPECT_EQ(renderer->lines.copy_width, target_width);
    ASSERT_TRUE(renderer->resize(32, 16));
    scene_frame(*renderer, inputs, {0, 0, 0, 1}, [&] {
        // In the 32 x 16 target the line's centre falls between rows 7 and 8, and column 28 is on
        // the half without the wall.
        EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 28, 8), {0, 255, 0, 255}));
    });
    EXPECT_EQ(renderer->lines.copy_width, 32u);
    EXPECT_EQ(renderer->lines.copy_height, 16u);
    // Holds only if the new copy has a different name, because a reused name would be a live
    // texture again.
    EXPECT_FALSE(glIsTexture(first)) << "the old copy is released";
}

TEST_F(Passes, PostAddsScanlineBandsOverABlackFrame) {
    struct Case {
        std::uint32_t height;
        std::uint32_t band;
    };
    // The bands fit height / 360 rounded with ties to even: 1080 gives 3, 900 gives 2.5 and so 2,
    // and 1260 gives 3.5 and so 4. The last two would expose a switch to plain truncation or to
    // rounding halves up.
    for (const Case& c : std::vector<Case>{{1080, 3}, {900, 2}, {1260, 4}}) {
        ASSERT_TRUE(renderer->resize(64, c.height));
        renderer->begin_frame({0, 0, 0, 1});
        ASSERT_TRUE(draw_post(*renderer));
        EXPECT_EQ(renderer->post.scene_height, c.height) << "re-made at the new size";
        // Covers four bands, starting with a lit one at row 0. At 900 rows the band is 2, so rows
        // 0 and 1 hold 9, rows 2 and 3 hold 0, and the pattern repeats once. The tolerance is 1
        // because the two values are so close.
        for (std::uint32_t row = 0; row < 4 * c.band; ++row) {
            const int want = (row / c.band) % 2 == 0 ? 9 : 0;
            EXPECT_TRUE(near_rgba(framebuffer_pixel(*renderer, 20, static_cast<int>(row)), {want, want, want, 255}, 1))
                << c.height << " rows, row " << row;
        }
        GLint bound = -1;
        glGetIntegeri_v(GL_TEXTURE_BINDING_2D, 0, &bound);
        EXPECT_EQ(bound, 0) << "nothing at unit 0";
        ASSERT_TRUE(renderer->end_frame());
    }
    // Without the pass the frame stays black.
    renderer->begin_frame({0, 0, 0, 1});
    EXPECT_EQ(framebuffer_pixel(*renderer, 20, 0), (Rgba{0, 0, 0, 255}));
    ASSERT_TRUE(renderer->end_frame());
}

}  // namespace
}  // namespace varlo::testing
