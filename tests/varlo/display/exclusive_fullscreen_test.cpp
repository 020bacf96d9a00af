// Exclusive fullscreen against a fake monitor and swap chain that log every
// call in order and answer as each test scripts them.

#include "varlo/display/exclusive_fullscreen.hpp"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Drives the code that enters, keeps and leaves exclusive fullscreen, with time passed in as plain
// instants so that no test waits. The fake target logs each request and takes its answers from a
// script, while the display state carries the outcome from one call to the next. Tests compare the
// whole call log because the order matters: resolution, borderless window, then swap chain on the
// way in, and swap chain first on the way out.
const Instant start = Instant{} + 1h;

class FakeTarget final : public FullscreenTarget {
public:
    // An empty request means going back to the desktop mode, which succeeds here even when an
    // error is scripted. A real request is logged before it can fail, so the log shows refused
    // attempts too.
    Result<DisplaySize> set_display_mode(DisplayRequest request) override {
        if (!request) {
            calls.push_back("desktop mode");
            return DisplaySize{1920, 1080};
        }
        calls.push_back(fmt::format("mode {}x{}", request->first, request->second));
        if (mode_error) return failure(*mode_error);
        return nearest;
    }
    void set_borderless_fullscreen() override { calls.push_back("borderless"); }
    Result<bool> set_fullscreen(bool enable) override {
        calls.push_back(enable ? "fullscreen on" : "fullscreen off");
        if (!enable) {
            held = false;
            return true;
        }
        // Scripted answers are used up one per attempt to switch on; once they run out, each
        // further attempt succeeds. Switching off takes none of them.
        Result<bool> answer = true;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        // Both a plain "no" and an error leave the swap chain out of fullscreen.
        held = answer && *answer;
        return answer;
    }
    bool check_fullscreen() override { return held; }

    std::vector<std::string> calls;
    std::deque<Result<bool>> answers;  // then true
    std::optional<std::string> mode_error;
    // Differs from the sizes the tests ask for, so a printed 1024x768 proves that the size the
    // display settled on is announced, not the requested one.
    DisplaySize nearest{1024, 768};
    bool held = false;
};

struct Fixture {
    FakeTarget target;
    DisplayState state;
    Console console{"/nonexistent-varlo-cfg"};
    Lines printed() const { return {console.output_lines.begin(), console.output_lines.end()}; }
};

TEST(ExclusiveFullscreen, AResolutionIsSwitchedBeforeTheSwapChainAndAnnouncedOnce) {
    Fixture f;
    f.state.game_mode_applied = true;
    apply_window_mode(f.state, f.target, DisplaySize{1000, 700}, f.console, start);
    EXPECT_EQ(f.target.calls, (Lines{"mode 1000x700", "borderless", "fullscreen on"}));
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen at 1024x768"});
    EXPECT_TRUE(f.state.exclusive_active);
    EXPECT_TRUE(f.state.display_mode_changed);

    // Leaving: the swap chain first, then the desktop mode, then the refit.
    f.target.calls.clear();
    leave_exclusive_fullscreen(f.state, f.target);
    EXPECT_EQ(f.target.calls, (Lines{"fullscreen off", "desktop mode", "borderless"}));
    EXPECT_FALSE(f.state.exclusive_active);
    EXPECT_FALSE(f.state.display_mode_changed);

    // The target is entered afresh, but the announcement is remembered in the state across
    // leaving, so the output still holds one line.
    apply_window_mode(f.state, f.target, DisplaySize{1000, 700}, f.console, start + 1s);
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen at 1024x768"});
}

TEST(ExclusiveFullscreen, TheDesktopModeChangesNoResolution) {
    Fixture f;
    apply_window_mode(f.state, f.target, std::nullopt, f.console, start);
    EXPECT_EQ(f.target.calls, (Lines{"borderless", "fullscreen on"}));
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen"});
    f.target.calls.clear();
    leave_exclusive_fullscreen(f.state, f.target);
    // No resolution was switched on the way in, so there is no desktop mode to restore and no
    // window to fit again.
    EXPECT_EQ(f.target.calls, Lines{"fullscreen off"});
}

TEST(ExclusiveFullscreen, NotAvailableIsRetriedEvery250MsBorderlessInBetween) {
    Fixture f;
    f.state.game_mode_applied = true;
    // Three times "not available", then the fake's default success: the fourth attempt gets in.
    f.target.answers = {false, false, false};
    const DisplayRequest request = DisplaySize{1280, 720};
    apply_window_mode(f.state, f.target, request, f.console, start);
    // A failed attempt is fully undone within the same call, so the player sees a borderless
    // window at the desktop resolution until the next try.
    EXPECT_EQ(f.target.calls,
              (Lines{"mode 1280x720", "borderless", "fullscreen on", "fullscreen off", "desktop mode", "borderless"}));
    ASSERT_TRUE(f.state.retry_at);
    EXPECT_EQ(*f.state.retry_at, start + 250ms);
    EXPECT_FALSE(f.state.exclusive_refused);

    // Frames before the retry instant try nothing.
    Instant now = start;
    int attempts = 1;
    // At 10 ms a frame, 200 frames are 2 s, a limit that keeps the loop finite if exclusive mode
    // is never reached.
    for (int frame = 1; frame <= 200 && !f.state.exclusive_active; ++frame) {
        now = start + frame * 10ms;
        const std::size_t before = f.target.calls.size();
        keep_exclusive_fullscreen(f.state, f.target, request, true, f.console, now);
        if (f.target.calls.size() != before) {
            ++attempts;
            // Any growth of the log counts as an attempt. The second must fall on frame 25 (250
            // ms), the third on frame 50 (500 ms) and the fourth on frame 75 (750 ms).
            EXPECT_EQ(now, start + (attempts - 1) * 250ms);
        }
        if (!f.state.exclusive_active) {
            // Waiting is silent; only the final success is announced.
            EXPECT_TRUE(f.printed().empty());
        }
    }
    EXPECT_EQ(attempts, 4);
    EXPECT_TRUE(f.state.exclusive_active);
    EXPECT_FALSE(f.state.retry_at);
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen at 1024x768"});
}

TEST(ExclusiveFullscreen, ARefusalIsSaidOnceAndNotRetriedUntilTheModeChanges) {
    Fixture f;
    // An error, unlike the plain false of the retry test, is final: it sets the refused flag and
    // is told to the player.
    f.target.answers = {failure("no swap chain")};
    apply_window_mode(f.state, f.target, std::nullopt, f.console, start);
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen refused (no swap chain); borderless instead"});
    EXPECT_TRUE(f.state.exclusive_refused);
    const std::size_t calls = f.target.calls.size();
    for (int frame = 1; frame < 100; ++frame) {
        keep_exclusive_fullscreen(f.state, f.target, std::nullopt, true, f.console, start + frame * 10ms);
    }
    EXPECT_EQ(f.target.calls.size(), calls);

    // Clears the refusal. The scripted error is already used up, so the next frame's attempt
    // succeeds.
    reset_exclusive_fullscreen(f.state);
    keep_exclusive_fullscreen(f.state, f.target, std::nullopt, true, f.console, start + 2s);
    EXPECT_TRUE(f.state.exclusive_active);
    EXPECT_EQ(f.printed().back(), "exclusive fullscreen");
}

TEST(ExclusiveFullscreen, AFailedResolutionSwitchIsARefusal) {
    Fixture f;
    f.state.game_mode_applied = true;
    f.target.mode_error = "the display refused 1000x700 (bad mode)";
    apply_window_mode(f.state, f.target, DisplaySize{1000, 700}, f.console, start);
    EXPECT_EQ(f.printed(),
              Lines{"exclusive fullscreen refused (the display refused 1000x700 (bad mode)); borderless instead"});
    // The swap chain is never asked to switch on after the failed resolution. Since the display
    // mode did not change, the clean-up also skips the return to the desktop mode.
    EXPECT_EQ(f.target.calls, (Lines{"mode 1000x700", "borderless", "fullscreen off"}));
    EXPECT_FALSE(f.state.display_mode_changed);
    EXPECT_TRUE(f.state.exclusive_refused);
}

TEST(ExclusiveFullscreen, FocusLostLeavesAndRegainedEntersWithoutASecondLine) {
    Fixture f;
    f.state.game_mode_applied = true;
    const DisplayRequest request = DisplaySize{1280, 720};
    apply_window_mode(f.state, f.target, request, f.console, start);
    keep_exclusive_fullscreen(f.state, f.target, request, true, f.console, start + 10ms);
    EXPECT_TRUE(f.state.exclusive_active);

    f.target.calls.clear();
    // The boolean is the window's focus: losing it gives up the swap chain and the resolution in
    // one call.
    keep_exclusive_fullscreen(f.state, f.target, request, false, f.console, start + 20ms);
    EXPECT_EQ(f.target.calls, (Lines{"fullscreen off", "desktop mode", "borderless"}));
    EXPECT_FALSE(f.state.exclusive_active);
    // A further frame without focus finds nothing left to undo and adds no calls to the three
    // above.
    keep_exclusive_fullscreen(f.state, f.target, request, false, f.console, start + 30ms);
    EXPECT_EQ(f.target.calls.size(), 3u);

    keep_exclusive_fullscreen(f.state, f.target, request, true, f.console, start + 40ms);
    EXPECT_TRUE(f.state.exclusive_active);
    EXPECT_EQ(f.printed(), Lines{"exclusive fullscreen at 1024x768"});

    // The swap chain dropping it by itself is taken back the same way.
    f.target.held = false;
    f.target.calls.clear();
    keep_exclusive_fullscreen(f.state, f.target, request, true, f.console, start + 50ms);
    // Entered again in the same frame, without first switching off or restoring the desktop mode.
    EXPECT_EQ(f.target.calls, (Lines{"mode 1280x720", "borderless", "fullscreen on"}));
    EXPECT_EQ(f.printed().size(), 1u);
}

}  // namespace
}  // namespace varlo
