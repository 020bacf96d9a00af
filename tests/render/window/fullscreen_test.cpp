// Exclusive fullscreen needs a display server: these cases run under Xvfb
// (1920 x 1080) with SDL's X11 driver and GLX on llvmpipe.

#include <SDL.h>

#include <gtest/gtest.h>

#include "render/renderer.hpp"

namespace varlo {
namespace {

class Fullscreen : public ::testing::Test {
protected:
    void SetUp() override {
        Result<Window> made = create_window(64, 48);
        ASSERT_TRUE(made) << made.error();
        window.emplace(std::move(*made));
        SDL_ShowWindow(window->handle());
        Result<Renderer> built = Renderer::create(*window, 64, 48);
        ASSERT_TRUE(built) << built.error();
        renderer.emplace(std::move(*built));
    }
    std::optional<Window> window;
    std::optional<Renderer> renderer;
};

TEST_F(Fullscreen, LeavingWhileNotInItIsDoneAtOnce) {
    const Result<bool> left = renderer->set_fullscreen(false);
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
    SDL_SetWindowFullscreen(window->handle(), 0);  // as when the player switches away
    EXPECT_FALSE(renderer->check_fullscreen());
    EXPECT_FALSE(renderer->exclusive_fullscreen());
    EXPECT_TRUE(renderer->has_targets());
}

}  // namespace
}  // namespace varlo
