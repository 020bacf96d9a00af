// The model preview on SDL's offscreen driver: its own 256 x 256 target made
// once and registered in the UI table under {1, 1}, cleared and drawn with
// the model pass each call, and shown by the UI pass the right way up.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/preview.hpp"
#include "render/ui_pass.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/scene_draw.hpp"

namespace varlo::testing {
namespace {

constexpr std::array<float, 4> menu_grey{0.07f, 0.07f, 0.07f, 1.0f};

// A rectangle of clip space at depth z, facing the camera.
ModelDraw rect_draw(TextureId texture, float x0, float y0, float x1, float y1, float z) {
    // The corners are used as clip coordinates, which works because the tests draw with the
    // identity view. All four vertices share the texture's middle, enough for the one-colour
    // textures used here.
    ModelDraw draw;
    draw.texture = texture;
    for (const auto& [x, y] : std::array<std::array<float, 2>, 4>{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}) {
        draw.vertices.push_back({x, y, z, 0, 0, 1, 0.5f, 0.5f});
    }
    draw.indices = {0, 1, 2, 0, 2, 3};
    return draw;
}

// Adds two ways to look at the preview: reading its own target back, and drawing it through the UI
// pass into the main frame. Both need an earlier render_preview or ensure_preview_target in the
// same test, since the fixture starts without a target.
class Preview : public GlFixture {
protected:
    // On failure the test is marked and an empty frame is returned, so a caller that walks the
    // bytes has to check the size first.
    CapturedFrame preview_pixels() {
        Result<CapturedFrame> shot = capture_preview(*renderer);
        EXPECT_TRUE(shot) << shot.error();
        return shot ? std::move(*shot) : CapturedFrame{};
    }

    // One frame over a cleared target: the preview's image at (8, 4) to
    // (40, 44) points, uv from its top left, through the UI pass.
    CapturedFrame show_in_ui(std::array<float, 4> background) {
        return frame(background, [&] {
            UiMesh mesh{preview_texture_key, {0, 1, 2, 0, 2, 3}, {}};
            const std::array<std::uint8_t, 4> white{255, 255, 255, 255};
            mesh.vertices = {{8, 4, 0, 0, white}, {40, 4, 1, 0, white}, {40, 44, 1, 1, white}, {8, 44, 0, 1, white}};
            std::vector<UiClippedPrimitive> primitives;
            primitives.push_back({{0, 0, 64, 48}, std::move(mesh)});
            // No texture changes are passed, so the mesh finds its image only through the entry
            // the preview registered under preview_texture_key. White vertices leave the image's
            // colours as they are.
            UiTextureChanges changes;
            Status painted = paint_ui(*renderer, primitives, changes, 1.0f);
            EXPECT_TRUE(painted) << painted.error();
        });
    }

    static GLint level_parameter(GLuint texture, GLenum name) {
        GLint value = 0;
        glGetTextureLevelParameteriv(texture, 0, name, &value);
        return value;
    }
};

TEST_F(Preview, TheFirstCallMakesAndRegistersTheTargetAndTheSecondMakesNothing) {
    EXPECT_FALSE(renderer->preview);
    const Status first = render_preview(*renderer, identity_view(), {}, menu_grey);
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(renderer->preview);
    // A copy and not a reference, because the second call could replace what renderer->preview
    // holds, and the comparison would then match the new names with themselves.
    const PreviewTarget made = *renderer->preview;
    EXPECT_EQ(made.width, 256u);
    EXPECT_EQ(made.height, 256u);
    EXPECT_EQ(level_parameter(made.colour, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(level_parameter(made.colour, GL_TEXTURE_WIDTH), 256);
    EXPECT_EQ(level_parameter(made.depth, GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH_COMPONENT32F);
    EXPECT_EQ(level_parameter(made.depth, GL_TEXTURE_HEIGHT), 256);
    const UiTexture& entry = renderer->ui.textures.at(UiTextureKey{1, 1});
    EXPECT_EQ(entry.texture, made.colour);
    EXPECT_EQ(entry.sampler, UiFilter::linear);

    // Counted after the first call, so a second registration under some other key would show as
    // growth.
    const std::size_t entries = renderer->ui.textures.size();
    const Status second = render_preview(*renderer, identity_view(), {}, menu_grey);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(renderer->preview->colour, made.colour);
    EXPECT_EQ(renderer->preview->depth, made.depth);
    EXPECT_EQ(renderer->preview->framebuffer, made.framebuffer);
    EXPECT_EQ(renderer->ui.textures.size(), entries);
}

TEST_F(Preview, EveryCallClearsColourAndDepthFirst) {
    const TextureId red = solid_texture(*renderer, {255, 0, 0, 255});
    const TextureId blue = solid_texture(*renderer, {0, 0, 255, 255});
    // Fills the target with colour and with depth 0.3. Both have to be gone in the following
    // calls, which draw nothing and then something farther away.
    const std::vector<ModelDraw> near_red{rect_draw(red, -1, -1, 1, 1, 0.3f)};
    ASSERT_TRUE(render_preview(*renderer, identity_view(), near_red, menu_grey));
    EXPECT_TRUE(near_rgba(pixel_at(preview_pixels(), 128, 128), {255, 0, 0, 255}, 6));

    // Nothing drawn: all of it the clear colour, 0.07 of 255 being 18.
    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey));
    const CapturedFrame cleared = preview_pixels();
    ASSERT_EQ(cleared.rgba.size(), 256u * 256u * 4u);
    for (std::size_t i = 0; i < cleared.rgba.size(); i += 4) {
        // An assertion that stops at the first wrong pixel, where a plain expectation could report
        // 65,536 of them.
        ASSERT_EQ((Rgba{cleared.rgba[i], cleared.rgba[i + 1], cleared.rgba[i + 2], cleared.rgba[i + 3]}),
                  (Rgba{18, 18, 18, 255}))
            << "byte " << i;
    }

    // Farther than the first call's red: drawn only because depth went back to 1.
    ASSERT_TRUE(render_preview(*renderer, identity_view(), std::vector{rect_draw(blue, -1, -1, 1, 1, 0.6f)}, menu_grey));
    EXPECT_TRUE(near_rgba(pixel_at(preview_pixels(), 128, 128), {0, 0, 255, 255}, 6));
    // Within one call depth holds: the nearer red wins whatever the order.
    const std::vector<ModelDraw> both{rect_draw(red, -1, -1, 1, 1, 0.3f), rect_draw(blue, -1, -1, 1, 1, 0.6f)};
    ASSERT_TRUE(render_preview(*renderer, identity_view(), both, menu_grey));
    EXPECT_TRUE(near_rgba(pixel_at(preview_pixels(), 128, 128), {255, 0, 0, 255}, 6));
}

TEST_F(Preview, NothingIsLeftBoundForReadingWhileItDraws) {
    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey));
    // Binds the target's own colour image to the unit the draws read from, as a UI pass that had
    // just shown it might. Sampling a texture while rendering into it is undefined in OpenGL, so
    // the next call has to clear the binding. The call before this one is needed for the texture
    // to exist.
    glBindTextureUnit(0, renderer->preview->colour);
    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey));
    // The query below reports the binding of the active unit, so unit 0 is selected first.
    glActiveTexture(GL_TEXTURE0);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(Preview, RedOnTopStaysOnTopInTheUi) {
    const TextureId red = solid_texture(*renderer, {255, 0, 0, 255});
    const TextureId blue = solid_texture(*renderer, {0, 0, 255, 255});
    // Clip y up: red over the upper half, blue over the lower.
    const std::vector<ModelDraw> draws{rect_draw(red, -1, 0, 1, 1, 0.5f), rect_draw(blue, -1, -1, 1, 0, 0.5f)};
    ASSERT_TRUE(render_preview(*renderer, identity_view(), draws, menu_grey));

    // Row 0 of the target is its top, and the whole 256 x 256 is drawn.
    const CapturedFrame target = preview_pixels();
    for (const auto& [x, y] : std::array<std::array<std::uint32_t, 2>, 3>{{{0, 0}, {255, 10}, {128, 127}}}) {
        EXPECT_TRUE(near_rgba(pixel_at(target, x, y), {255, 0, 0, 255}, 6)) << x << ", " << y;
    }
    for (const auto& [x, y] : std::array<std::array<std::uint32_t, 2>, 3>{{{0, 255}, {255, 245}, {128, 128}}}) {
        EXPECT_TRUE(near_rgba(pixel_at(target, x, y), {0, 0, 255, 255}, 6)) << x << ", " << y;
    }

    // On screen the image spans rows 4..43: red above row 24, blue below.
    const CapturedFrame shown = show_in_ui({0, 1, 0, 1});
    EXPECT_TRUE(near_rgba(pixel_at(shown, 24, 8), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(near_rgba(pixel_at(shown, 24, 20), {255, 0, 0, 255}, 8));
    EXPECT_TRUE(near_rgba(pixel_at(shown, 24, 28), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(near_rgba(pixel_at(shown, 24, 40), {0, 0, 255, 255}, 8));
    EXPECT_TRUE(near_rgba(pixel_at(shown, 4, 24), {0, 255, 0, 255})) << "outside the image";
}

TEST_F(Preview, AnOpaqueClearHidesTheUiBehindAndATransparentOneShowsIt) {
    struct Case {
        const char* what;
        std::array<float, 4> clear;
        Rgba shown;
    };
    // The UI adds the image to (1 - its alpha) x what lies behind, here pure green. For the last
    // case red is 0.2 x 255 = 51 and green is 51 + 0.5 x 255 = 178.5, so 179. Multiplying by alpha
    // again would give about 26 and 153.
    for (const Case& c : {Case{"opaque menu grey", menu_grey, {18, 18, 18, 255}},
                          Case{"transparent black", {0, 0, 0, 0}, {0, 255, 0, 255}},
                          Case{"half-covering premultiplied grey", {0.2f, 0.2f, 0.2f, 0.5f}, {51, 179, 51, 255}}}) {
        ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, c.clear));
        const CapturedFrame shown = show_in_ui({0, 1, 0, 1});
        EXPECT_TRUE(near_rgba(pixel_at(shown, 24, 24), c.shown)) << c.what;
    }
}

TEST_F(Preview, AFailingCreationKeepsTheOldTargetAndItsEntry) {
    // A side of 20000 is more than the driver accepts, so storage creation fails. With no earlier
    // target, neither a half-made one nor a table entry may remain.
    const Status refused_first = ensure_preview_target(*renderer, 20000);
    EXPECT_EQ(refused_first, failure("glTextureStorage2D failed: GL_INVALID_VALUE"));
    EXPECT_FALSE(renderer->preview);
    EXPECT_FALSE(renderer->ui.textures.contains(preview_texture_key));

    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey));
    const PreviewTarget kept = *renderer->preview;
    // The same failure with a target in place: the new one has to be complete before the old is
    // given up, or this call would lose both the image and the entry the UI draws from.
    EXPECT_FALSE(ensure_preview_target(*renderer, 20000));
    EXPECT_EQ(renderer->preview->colour, kept.colour);
    EXPECT_EQ(renderer->preview->framebuffer, kept.framebuffer);
    EXPECT_EQ(renderer->preview->width, 256u);
    EXPECT_EQ(renderer->ui.textures.at(preview_texture_key).texture, kept.colour);
    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey)) << "a later call draws";
    // The same name again shows that the failed attempt did not make the later call build a new
    // target; the kept one still has the right size.
    EXPECT_EQ(renderer->preview->colour, kept.colour);
    EXPECT_TRUE(near_rgba(pixel_at(preview_pixels(), 3, 3), {18, 18, 18, 255}));
}

TEST_F(Preview, ATargetOfAnotherSizeIsReplacedAndEachNameDeletedOnce) {
    // Makes a 128-pixel target first, so that render_preview, which wants 256, has to replace it
    // and not reuse it.
    ASSERT_TRUE(ensure_preview_target(*renderer, 128));
    const PreviewTarget small = *renderer->preview;
    ASSERT_TRUE(render_preview(*renderer, identity_view(), {}, menu_grey));
    const PreviewTarget full = *renderer->preview;
    EXPECT_EQ(full.width, 256u);
    EXPECT_NE(full.colour, small.colour);
    EXPECT_EQ(renderer->ui.textures.at(preview_texture_key).texture, full.colour);
    // The table entry and the target name the same colour texture, so the replacement must release
    // it through one of them only. Depth and framebuffer are known to the target alone and have to
    // go as well.
    EXPECT_FALSE(glIsTexture(small.colour));
    EXPECT_FALSE(glIsTexture(small.depth));
    EXPECT_FALSE(glIsFramebuffer(small.framebuffer));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // An entry someone else put under {1, 1} is deleted when the target
    // takes the key back; the target's own old colour goes with it too.
    const std::vector<std::uint8_t> pixel{1, 2, 3, 4};
    GLuint other = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &other);
    glTextureStorage2D(other, 1, GL_RGBA8, 1, 1);
    // From here the table names `other` while renderer->preview still names full.colour, so the
    // two no longer agree and releasing only one of them would leak the other.
    insert_ui_texture(renderer->ui.textures, preview_texture_key, {other, UiFilter::nearest});
    // A third size forces another replacement; asking for 256 again would find a target that
    // already fits.
    ASSERT_TRUE(ensure_preview_target(*renderer, 64));
    EXPECT_FALSE(glIsTexture(other));
    EXPECT_FALSE(glIsTexture(full.colour));
    // `other` was entered with the nearest filter, so linear shows that the entry was replaced as
    // a whole and not just given a new texture name.
    EXPECT_EQ(renderer->ui.textures.at(preview_texture_key).sampler, UiFilter::linear);
}

}  // namespace
}  // namespace varlo::testing
