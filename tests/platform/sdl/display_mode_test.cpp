// Choosing and applying a display mode: the pick over mode lists, every
// failure text through a fake display, and the real thing under Xvfb, whose
// one mode (1920 x 1080) is what any request gets.

#include <SDL.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/display_mode.hpp"

namespace varlo {
namespace {

// The last argument is bytes per pixel, 4 being full colour; the pixel format stays 0 because
// these cases do not look at it.
DisplayMode mode(std::uint32_t width, std::uint32_t height, std::int32_t refresh_hz, std::uint32_t bytes = 4) {
    return {width, height, bytes, refresh_hz, 0};
}

TEST(PickDisplayMode, NearestThenFastestThenFirst) {
    struct Case {
        const char* what;
        std::vector<DisplayMode> modes;
        DisplaySize request;
        // An index into modes, or none when no mode qualifies.
        std::optional<std::size_t> expected;
    };
    // Distance is the width difference plus the height difference, without sign. For 1920x1080,
    // 2560x1440 lies 640 + 360 = 1000 away and 1680x1050 lies 240 + 30 = 270 away, so index 1
    // wins. Refresh rate decides only between equal distances, and list order only when that is
    // equal too.
    const std::vector<Case> cases{
        {"the faster of two exact matches", {mode(1920, 1080, 60), mode(1920, 1080, 144)}, {1920, 1080}, 1},
        {"distance 270 against 1000", {mode(2560, 1440, 60), mode(1680, 1050, 60)}, {1920, 1080}, 1},
        {"a full tie keeps the first", {mode(1910, 1080, 60), mode(1930, 1080, 60), mode(1920, 1070, 60)}, {1920, 1080}, 0},
        {"a nearer mode beats a faster one", {mode(1920, 1080, 60), mode(1920, 1200, 240)}, {1920, 1080}, 0},
        {"16 and 8 bits never count, exact or not", {mode(1920, 1080, 60, 2), mode(1920, 1080, 60, 1)}, {1920, 1080},
         std::nullopt},
        {"a far full-colour mode beats an exact 16-bit one", {mode(1920, 1080, 144, 2), mode(800, 600, 60)}, {1920, 1080},
         1},
        {"the only mode whatever the request (as Xvfb lists it)", {mode(1920, 1080, 0)}, {1280, 720}, 0},
        {"differences are taken both ways", {mode(100, 100, 60), mode(5000, 5000, 60)}, {4000, 4000}, 1},
        {"no modes at all", {}, {1920, 1080}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_display_mode(c.modes, c.request), c.expected) << c.what;
}

// Answers as told and records what it was asked to do.
class FakeDisplay final : public DisplayControl {
public:
    bool found = true;
    std::vector<DisplayMode> listed;
    // When set, use_mode fails with this text and records nothing.
    std::optional<std::string> refusal;
    // What display_size answers. It differs from the sizes of the listed modes, so a test can tell
    // which of the two a result came from.
    std::optional<DisplaySize> size = DisplaySize{2560, 1440};
    std::vector<DisplayMode> used;
    int desktop_calls = 0;

    bool has_display() override { return found; }
    std::vector<DisplayMode> modes() override { return listed; }
    Status use_mode(const DisplayMode& wanted) override {
        if (refusal) return failure(*refusal);
        used.push_back(wanted);
        return {};
    }
    void use_desktop_mode() override { ++desktop_calls; }
    std::optional<DisplaySize> display_size() override { return size; }
};

TEST(SetDisplayMode, UsesThePickedModeAndGivesItsSize) {
    FakeDisplay display;
    // For 1920x1080 the first mode is 640 + 56 = 696 away and the second 320 + 180 = 500, so the
    // second wins in spite of its lower refresh rate. Its pixel format is filled in to show that
    // the whole mode is passed on.
    display.listed = {mode(1280, 1024, 75), {1600, 900, 4, 60, 0x16161804}};
    const Result<DisplaySize> set = set_display_mode(display, DisplaySize{1920, 1080});
    ASSERT_TRUE(set) << set.error();
    // The size given back is that of the mode, neither the request nor the fake's 2560x1440.
    EXPECT_EQ(*set, (DisplaySize{1600, 900}));
    ASSERT_EQ(display.used.size(), 1u);
    EXPECT_EQ(display.used[0].pixel_format, 0x16161804u) << "the system's mode goes back unchanged";
    EXPECT_EQ(display.used[0].refresh_hz, 60);
    EXPECT_EQ(display.desktop_calls, 0);
}

TEST(SetDisplayMode, FailuresNameTheirCauseAndChangeNothing) {
    FakeDisplay lost;
    lost.found = false;
    // The mode list is empty here as well, so this text also shows that the display is looked for
    // before its modes are.
    EXPECT_EQ(set_display_mode(lost, DisplaySize{1920, 1080}), failure("no monitor"));
    EXPECT_EQ(set_display_mode(lost, std::nullopt), failure("no monitor"));
    EXPECT_EQ(lost.desktop_calls, 0);

    FakeDisplay low_colour;
    // Modes are listed, but none at 4 bytes per pixel, which ends in the same text as an empty
    // list would.
    low_colour.listed = {mode(1920, 1080, 60, 2), mode(640, 480, 60, 1)};
    EXPECT_EQ(set_display_mode(low_colour, DisplaySize{1920, 1080}), failure("the monitor lists no modes"));
    EXPECT_TRUE(low_colour.used.empty());

    FakeDisplay refusing;
    refusing.listed = {mode(1920, 1080, 60), mode(2560, 1440, 60)};
    refusing.refusal = "Couldn't find display mode match";
    // The nearest mode is 2560x1440, at 60 + 40 = 100 against 580 + 320 = 900. The message names
    // that mode, not the 2500x1400 asked for, and carries the display's own reason in brackets.
    EXPECT_EQ(set_display_mode(refusing, DisplaySize{2500, 1400}),
              failure("the display refused 2560x1440 (Couldn't find display mode match)"));
}

TEST(SetDisplayMode, WithoutARequestTheDesktopModeComesBackWithItsSize) {
    FakeDisplay display;
    display.listed = {mode(800, 600, 60)};
    const Result<DisplaySize> restored = set_display_mode(display, std::nullopt);
    ASSERT_TRUE(restored) << restored.error();
    // This is the fake's display_size, since no listed mode is chosen on this path.
    EXPECT_EQ(*restored, (DisplaySize{2560, 1440}));
    EXPECT_EQ(display.desktop_calls, 1);
    EXPECT_TRUE(display.used.empty());

    // The display is still found but no longer gives a size, and the restore then reports the same
    // failure as a missing monitor.
    display.size.reset();
    EXPECT_EQ(set_display_mode(display, std::nullopt), failure("no monitor"));
}

// Gives each test a real SDL window, passed to set_display_mode in the place the fake display
// takes above.
class RealDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        Result<Window> made = create_window(320, 200);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use window_
        // without checking it.
        ASSERT_TRUE(made) << made.error();
        window_.emplace(std::move(*made));
    }
    SDL_DisplayMode current_mode() const {
        SDL_DisplayMode mode{};
        // Asks for the display the window is on, as that is the one a switch would affect.
        EXPECT_EQ(SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_->handle()), &mode), 0) << SDL_GetError();
        return mode;
    }
    std::optional<Window> window_;
};

// The reason full colour is counted in bytes: X11 says 24 bits.
TEST_F(RealDisplay, XvfbListsOneFullColourModeOf24Bits) {
    const int display = SDL_GetWindowDisplayIndex(window_->handle());
    ASSERT_GE(display, 0) << SDL_GetError();
    ASSERT_EQ(SDL_GetNumDisplayModes(display), 1);
    SDL_DisplayMode listed{};
    ASSERT_EQ(SDL_GetDisplayMode(display, 0, &listed), 0);
    EXPECT_EQ(listed.w, 1920);
    EXPECT_EQ(listed.h, 1080);
    // The same format counts 24 bits but takes 4 bytes, so a test for 32 bits would turn away the
    // only mode there is.
    EXPECT_EQ(SDL_BITSPERPIXEL(listed.format), 24u);
    EXPECT_EQ(SDL_BYTESPERPIXEL(listed.format), 4u);
    // A rate of 0 means SDL was told none; it must not rule the mode out.
    EXPECT_EQ(listed.refresh_rate, 0);
}

TEST_F(RealDisplay, ARequestGetsTheNearestModeInFullscreenAndTheDesktopComesBack) {
    SDL_ShowWindow(window_->handle());
    const Result<DisplaySize> set = set_display_mode(*window_, DisplaySize{1280, 720});
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(*set, (DisplaySize{1920, 1080}));
    // SDL stores a window's display mode for use in fullscreen, so the choice can be read back
    // before any switch.
    SDL_DisplayMode kept{};
    ASSERT_EQ(SDL_GetWindowDisplayMode(window_->handle(), &kept), 0);
    EXPECT_EQ(kept.w, 1920);
    EXPECT_EQ(kept.h, 1080);

    // SDL_WINDOW_FULLSCREEN takes the stored mode, where the desktop variant of the flag would use
    // the desktop's size.
    ASSERT_EQ(SDL_SetWindowFullscreen(window_->handle(), SDL_WINDOW_FULLSCREEN), 0) << SDL_GetError();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_->handle(), &w, &h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // Back to a plain window before the desktop mode is asked for.
    SDL_SetWindowFullscreen(window_->handle(), 0);

    const Result<DisplaySize> restored = set_display_mode(*window_, std::nullopt);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, (DisplaySize{1920, 1080}));
    const SDL_DisplayMode now = current_mode();
    EXPECT_EQ(now.w, 1920);
    EXPECT_EQ(now.h, 1080);
}

TEST_F(RealDisplay, RestoringAnUnswitchedDisplayGivesItsSizeAndChangesNothing) {
    const Result<DisplaySize> restored = set_display_mode(*window_, std::nullopt);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, (DisplaySize{1920, 1080}));
    EXPECT_EQ(current_mode().w, 1920);
    // Restoring must not itself put the window into fullscreen.
    EXPECT_EQ(SDL_GetWindowFlags(window_->handle()) & SDL_WINDOW_FULLSCREEN, 0u);
}

TEST_F(RealDisplay, AWindowThatIsGoneHasNoMonitor) {
    // The move empties the Window inside window_ while the optional still holds it. The new owner
    // keeps the SDL window alive, so the failures below come from the emptied object alone.
    Window kept = std::move(*window_);
    EXPECT_EQ(set_display_mode(*window_, DisplaySize{1920, 1080}), failure("no monitor"));
    EXPECT_EQ(set_display_mode(*window_, std::nullopt), failure("no monitor"));
}

}  // namespace
}  // namespace varlo
