// Exclusive fullscreen needs a display server: these cases run under Xvfb
// (1920 x 1080) with SDL's X11 driver and GLX on llvmpipe.

#include <SDL.h>

#include <gtest/gtest.h>

#include "platform/sdl/display_mode.hpp"
#include "render/renderer.hpp"

namespace varlo {
namespace {

// Moves a real window in and out of exclusive fullscreen through the renderer and checks that its
// size, targets and fullscreen state follow. Each case starts from a shown 64 x 48 window with a
// renderer built on it. Some cases change the window or display mode directly through SDL or
// set_display_mode, then check that the renderer keeps up.
class Fullscreen : public ::testing::Test {
protected:
    // The window is moved into its member before the renderer is created from it, so the renderer
    // is given the object at its final address. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        Result<Window> made = create_window(64, 48);
        ASSERT_TRUE(made) << made.error();
        window.emplace(std::move(*made));
        SDL_ShowWindow(window->handle());
        Result<Renderer> built = Renderer::create(*window, 64, 48);
        ASSERT_TRUE(built) << built.error();
        renderer.emplace(std::move(*built));
    }
    // Declared before the renderer so that it is destroyed after it.
    std::optional<Window> window;
    std::optional<Renderer> renderer;
};

TEST_F(Fullscreen, LeavingWhileNotInItIsDoneAtOnce) {
    const Result<bool> left = renderer->set_fullscreen(false);
    // The Result says whether the call failed; the bool inside says whether the change is already
    // done.
    ASSERT_TRUE(left);
    EXPECT_TRUE(*left);
    EXPECT_FALSE(renderer->exclusive_fullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_EQ(renderer->width(), 64u);  // nothing was rebuilt
    EXPECT_FALSE(renderer->check_fullscreen());
}

TEST_F(Fullscreen, EnteringTakesTheDisplaySizeAndLeavingGivesItBack) {
    const Result<bool> entered = renderer->set_fullscreen(true);
    ASSERT_TRUE(entered) << entered.error();
    EXPECT_TRUE(*entered);
    EXPECT_TRUE(renderer->exclusive_fullscreen());
    EXPECT_TRUE(renderer->check_fullscreen());
    EXPECT_EQ(renderer->width(), 1920u);
    EXPECT_EQ(renderer->height(), 1080u);
    EXPECT_TRUE(renderer->has_targets());
    renderer->begin_frame({0, 0, 0, 1});
    EXPECT_TRUE(renderer->end_frame());

    const Result<bool> left = renderer->set_fullscreen(false);
    ASSERT_TRUE(left) << left.error();
    EXPECT_FALSE(renderer->exclusive_fullscreen());
    EXPECT_EQ(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(Fullscreen, LostFullscreenIsNoticedAndTheTargetsRebuilt) {
    ASSERT_TRUE(renderer->set_fullscreen(true));
    // Goes round the renderer, which has to find out through check_fullscreen.
    SDL_SetWindowFullscreen(window->handle(), 0);  // as when the player switches away
    EXPECT_FALSE(renderer->check_fullscreen());
    EXPECT_FALSE(renderer->exclusive_fullscreen());
    EXPECT_TRUE(renderer->has_targets());
}

TEST_F(Fullscreen, AChosenDisplayModeTakesEffectInExclusiveFullscreenAndTheDesktopComesBack) {
    // 1280 x 720 is not on offer, so the call returns the size it settled on, and the later checks
    // use that instead of the request.
    const Result<DisplaySize> chosen = set_display_mode(*window, DisplaySize{1280, 720});
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(*chosen, (DisplaySize{1920, 1080})) << "Xvfb's only mode";
    const Result<bool> entered = renderer->set_fullscreen(true);
    ASSERT_TRUE(entered) << entered.error();
    EXPECT_EQ(renderer->width(), chosen->first);
    EXPECT_EQ(renderer->height(), chosen->second);
    // Asks SDL for the display's real mode, independently of what the renderer reports.
    SDL_DisplayMode current{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window->handle()), &current), 0);
    EXPECT_EQ(current.w, 1920);

    ASSERT_TRUE(renderer->set_fullscreen(false));
    // No size means back to the desktop's own mode.
    const Result<DisplaySize> restored = set_display_mode(*window, std::nullopt);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, (DisplaySize{1920, 1080}));
    ASSERT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window->handle()), &current), 0);
    EXPECT_EQ(current.w, 1920);
    EXPECT_EQ(current.h, 1080);
}

}  // namespace
}  // namespace varlo
