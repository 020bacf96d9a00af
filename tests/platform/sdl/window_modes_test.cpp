// Windowed and borderless shapes under Xvfb (1920 x 1080, no window manager,
// so frames are 0 and the work area is the whole display), and the centring
// over work areas of any shape.

#include <SDL.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sdl/window_modes.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// The offset is (work size - window size) / 2 in integers, added to the work area's origin, and
// the top is then kept from rising above the work area's own top. The left edge has no such limit,
// so a window wider than the area hangs over on both sides.
TEST(CenteredInWorkArea, TruncatesTowardsZeroAndKeepsTheTitleBarReachable) {
    struct Case {
        const char* what;
        WindowRect work;
        std::int32_t width, height;
        WindowRect expected;
    };
    // The first row drops a half: (1080 - 759) / 2 = 160. The third tells truncation from rounding
    // down, as (1919 - 2400) / 2 gives -240 and not -241, and its top, 30 + (1050 - 1400) / 2 =
    // -145, is raised to 30. The last shows that a negative left is valid: -1280 + (1280 - 1000) /
    // 2 = -1140.
    const std::vector<Case> cases{
        {"centred", {0, 0, 1920, 1080}, 1296, 759, {312, 160, 1296, 759}},
        {"a work area below a top panel", {100, 40, 1800, 1000}, 800, 600, {600, 240, 800, 600}},
        {"wider and taller than the work area", {0, 30, 1919, 1050}, 2400, 1400, {-240, 30, 2400, 1400}},
        {"on a display left of the first", {-1280, 0, 1280, 1024}, 1000, 500, {-1140, 262, 1000, 500}},
    };
    for (const Case& c : cases) EXPECT_EQ(centered_in_work_area(c.work, c.width, c.height), c.expected) << c.what;
}

class WindowModes : public ::testing::Test {
protected:
    // A failed assertion here leaves window_ empty, and GoogleTest then skips the test body, so
    // the tests may dereference window_ without a check.
    void SetUp() override {
        Result<Window> made = create_window(320, 200);
        ASSERT_TRUE(made) << made.error();
        window_.emplace(std::move(*made));
    }

    void show() {
        SDL_ShowWindow(window_->handle());
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The X server maps the window some time after SDL_ShowWindow returns, so this polls,
        // pumping messages between the looks, for at most ten seconds.
        while (!process_has_visible_window(own_pid()) && std::chrono::steady_clock::now() < deadline) {
            pump_window_messages(*window_);
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(process_has_visible_window(own_pid()));
    }

    // SDL's idea and the X server's agree.
    void expect_shown(bool shown) {
        // Pending events are handled first, since SDL updates its window flags from them.
        pump_window_messages(*window_);
        EXPECT_EQ((SDL_GetWindowFlags(window_->handle()) & SDL_WINDOW_SHOWN) != 0, shown);
        EXPECT_EQ(process_has_visible_window(own_pid()), shown);
    }

    bool has_flag(Uint32 flag) const { return (SDL_GetWindowFlags(window_->handle()) & flag) != 0; }

    static std::uint32_t own_pid() { return static_cast<std::uint32_t>(getpid()); }

    std::optional<Window> window_;
};

TEST_F(WindowModes, TheRectangleIsTheWindowsPlaceAndSize) {
    SDL_SetWindowPosition(window_->handle(), 100, 50);
    show();
    EXPECT_EQ(window_rect(*window_), (WindowRect{100, 50, 320, 200}));
    // The optional still holds a Window after the move, but one without a window behind it. The
    // local keeps the real window alive, so the next check is about the moved-from object alone.
    Window kept = std::move(*window_);
    EXPECT_EQ(window_rect(*window_), WindowRect{}) << "a window that is gone";
}

TEST_F(WindowModes, CentredOnTheDisplayWithTheTopKeptOnScreen) {
    EXPECT_EQ(centered_window_rect(*window_, 1280, 720), (WindowRect{320, 180, 1280, 720}));
    // (1080 - 1400) / 2 would put the top at -160, so it is raised to 0, while the left stays at
    // (1920 - 2400) / 2 = -240.
    EXPECT_EQ(centered_window_rect(*window_, 2400, 1400), (WindowRect{-240, 0, 2400, 1400}));
}

TEST_F(WindowModes, StyleChangesKeepAHiddenWindowHiddenAndAShownOneShown) {
    // The hidden round has to come first: the fixture's window starts hidden, and nothing in the
    // loop hides it again after show().
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        if (shown) show();
        set_borderless_fullscreen(*window_);
        expect_shown(shown);
        EXPECT_TRUE(has_flag(SDL_WINDOW_BORDERLESS));
        EXPECT_FALSE(has_flag(SDL_WINDOW_RESIZABLE));
        EXPECT_EQ(window_rect(*window_), (WindowRect{0, 0, 1920, 1080}));

        const WindowRect placed{200, 100, 640, 360};
        set_windowed_style(*window_, placed);
        expect_shown(shown);
        EXPECT_FALSE(has_flag(SDL_WINDOW_BORDERLESS));
        EXPECT_TRUE(has_flag(SDL_WINDOW_RESIZABLE));
        EXPECT_FALSE(has_flag(SDL_WINDOW_FULLSCREEN));
        EXPECT_EQ(window_rect(*window_), placed);
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_->handle(), &w, &h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 360);
    }
}

TEST_F(WindowModes, BothShapesLeaveExclusiveFullscreen) {
    show();
    ASSERT_EQ(SDL_SetWindowFullscreen(window_->handle(), SDL_WINDOW_FULLSCREEN), 0) << SDL_GetError();
    const WindowRect placed{300, 200, 500, 400};
    set_windowed_style(*window_, placed);
    // SDL's desktop fullscreen value contains this same bit, so the check rules out both kinds of
    // fullscreen.
    EXPECT_FALSE(has_flag(SDL_WINDOW_FULLSCREEN));
    EXPECT_EQ(window_rect(*window_), placed);

    ASSERT_EQ(SDL_SetWindowFullscreen(window_->handle(), SDL_WINDOW_FULLSCREEN), 0) << SDL_GetError();
    set_borderless_fullscreen(*window_);
    EXPECT_FALSE(has_flag(SDL_WINDOW_FULLSCREEN));
    EXPECT_TRUE(has_flag(SDL_WINDOW_BORDERLESS));
    EXPECT_EQ(window_rect(*window_), (WindowRect{0, 0, 1920, 1080}));
    expect_shown(true);
}

TEST_F(WindowModes, AWindowThatIsGoneIsLeftAlone) {
    Window kept = std::move(*window_);
    set_windowed_style(*window_, {0, 0, 100, 100});
    set_borderless_fullscreen(*window_);
    // The result is what a work area of zero size at the origin gives: (0 - 100) / 2 = -50 for the
    // left, and the same -50 raised to 0 for the top.
    EXPECT_EQ(centered_window_rect(*window_, 100, 100), (WindowRect{-50, 0, 100, 100}));
}

}  // namespace
}  // namespace varlo
