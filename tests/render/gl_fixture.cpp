/*
 * Sets up a window and renderer for each GL test and supplies the helpers that draw into the
 * renderer and judge what came out. SetUp has to succeed first, since solid_texture and fill_rect
 * work on its renderer. Their output is seen through a captured frame, from which pixel_at takes
 * one pixel for near_rgba to compare.
 */
#include "tests/render/gl_fixture.hpp"

#include <epoxy/gl.h>

#include <cstdlib>
#include <string_view>

namespace varlo::testing {

void GlFixture::SetUp() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // The null test comes first because a string_view can't be built from a null pointer.
    ASSERT_TRUE(driver != nullptr && std::string_view(driver) == "offscreen") << "the GL suites run offscreen";
    Result<Window> made = create_window(target_width, target_height);
    ASSERT_TRUE(made) << made.error();
    window.emplace(std::move(*made));
    Result<Renderer> built = Renderer::create(*window, target_width, target_height);
    ASSERT_TRUE(built) << built.error();
    renderer.emplace(std::move(*built));
    // The first frame pays for the driver's set-up; checks start after it.
    renderer->begin_frame({0, 0, 0, 1});
    ASSERT_TRUE(renderer->end_frame());
}

Rgba pixel_at(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
    // Four bytes a pixel, row after row: in a frame 64 wide, x = 10, y = 2 starts at (2 * 64 + 10)
    // * 4 = 552. Both coordinates must lie inside the frame.
    const std::size_t at = (static_cast<std::size_t>(y) * frame.width + x) * 4;
    return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2], frame.rgba[at + 3]};
}

::testing::AssertionResult near_rgba(const Rgba& actual, const Rgba& expected, int tolerance) {
    for (std::size_t i = 0; i < 4; ++i) {
        // The channels are ints, so a difference may go negative without wrapping. The tolerance
        // is inclusive: at 2, 253 matches 255 and 252 doesn't.
        if (std::abs(actual[i] - expected[i]) > tolerance) {
            return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                                                 << actual[3] << ") is not within " << tolerance << " of ("
                                                 << expected[0] << ", " << expected[1] << ", " << expected[2] << ", "
                                                 << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TextureId solid_texture(Renderer& renderer, Rgba colour) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 4; ++i) {
        for (const int c : colour) pixels.push_back(static_cast<std::uint8_t>(c));
    }
    Result<TextureId> id = add_texture(renderer, ImageView{2, 2, pixels});
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
}

void fill_rect(const Renderer& renderer, int x, int y, int width, int height, std::array<float, 4> colour) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, renderer.framebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
    // Clearing a buffer respects the scissor box, so just the rectangle changes and no shader or
    // vertex state is needed.
    glClearBufferfv(GL_COLOR, 0, colour.data());
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

}  // namespace varlo::testing
