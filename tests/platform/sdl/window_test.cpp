// The window services in this process under Xvfb: the pump, the clipboard,
// cursor capture, the centred resize and the visible-window walk.

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/sdl/clipboard.hpp"
#include "platform/sdl/window.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Pumps until `done` holds for a frame or the deadline passes.
template <typename Done>
bool pump_until(Window& window, Done done, std::chrono::milliseconds within = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each frame is shown to `done` once and then dropped, so a condition has to hold within a
        // single frame; it can't be pieced together from several.
        if (done(pump_window_messages(window))) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

class RealWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The window is created anew for each test, so sizes, titles and capture state don't carry
        // over from one test to the next.
        Result<Window> made = create_window(320, 200);
        ASSERT_TRUE(made) << made.error();
        window_.emplace(std::move(*made));
    }
    std::optional<Window> window_;
};

TEST_F(RealWindow, IsHiddenTitledAndSizedInPixels) {
    SDL_Window* handle = window_->handle();
    EXPECT_STREQ(SDL_GetWindowTitle(handle), "varlo");
    EXPECT_NE(SDL_GetWindowFlags(handle) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(handle) & SDL_WINDOW_RESIZABLE, 0u);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(handle, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    set_window_title(*window_, "other é");
    EXPECT_STREQ(SDL_GetWindowTitle(handle), "other é");
}

TEST_F(RealWindow, ASecondEmptyFrameIsEmpty) {
    SDL_ShowWindow(window_->handle());
    // Showing the window raises events of its own. Two pumps take those up, so that the third
    // frame reports just what happened since, which is nothing.
    pump_window_messages(*window_);
    pump_window_messages(*window_);
    const WindowState second = pump_window_messages(*window_);
    EXPECT_TRUE(second.raw_mouse.empty());
    EXPECT_TRUE(second.keys.empty());
    EXPECT_TRUE(second.text.empty());
    EXPECT_TRUE(second.buttons.empty());
    EXPECT_FALSE(second.resized);
    EXPECT_FALSE(second.cursor);
    EXPECT_EQ(second.wheel, 0.0f);
    EXPECT_FALSE(second.quit);
    EXPECT_FALSE(second.focus);
}

TEST_F(RealWindow, ResizeReportsTheDrawableSize) {
    SDL_ShowWindow(window_->handle());
    SDL_SetWindowSize(window_->handle(), 400, 300);
    EXPECT_TRUE(pump_until(*window_, [](const WindowState& frame) {
        // An empty `resized` compares unequal to the pair, so frames without a resize are passed
        // over until the one with the new size comes.
        return frame.resized == std::pair<std::uint32_t, std::uint32_t>{400, 300};
    }));
}

TEST_F(RealWindow, ClipboardRoundTripsUtf8) {
    ASSERT_TRUE(set_clipboard_text("aé😀"));
    EXPECT_EQ(get_clipboard_text(), "aé😀");
}

TEST_F(RealWindow, ClipboardReplacesIllFormedUtf8) {
    // 0xff can't occur in UTF-8, and 0xc3 opens a two-byte sequence that the text ends without
    // finishing. Each turns into one U+FFFD, the bytes ef bf bd. The literals are split because a
    // hex escape would otherwise swallow the following b as another digit.
    ASSERT_EQ(SDL_SetClipboardText("a\xff" "b\xc3"), 0);
    EXPECT_EQ(get_clipboard_text(), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

TEST_F(RealWindow, EmptyClipboardTextReadsAsNone) {
    set_clipboard_text("");
    EXPECT_EQ(get_clipboard_text(), std::nullopt);
}

TEST_F(RealWindow, CaptureHidesOnceAndReleaseShowsOnce) {
    SDL_ShowWindow(window_->handle());
    // Repeated captures must not pile up: after three of them a single release has to bring the
    // cursor back, and the second release must change nothing.
    for (int i = 0; i < 3; ++i) set_cursor_captured(*window_, true);
    EXPECT_TRUE(window_->cursor_hidden());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    set_cursor_captured(*window_, false);
    set_cursor_captured(*window_, false);
    EXPECT_FALSE(window_->cursor_hidden());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    // SDL_QUERY reads the cursor's state without changing it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST(CursorCapture, EveryHideIsMatchedByOneShow) {
    std::vector<bool> switches;
    // The caller keeps this state, and step_cursor_capture compares the wish with it and updates
    // it. The callback therefore runs on a change alone: three captures and two releases record
    // one true and one false.
    bool hidden = false;
    const auto record = [&](bool on) { switches.push_back(on); };
    for (int i = 0; i < 3; ++i) step_cursor_capture(hidden, true, record);
    step_cursor_capture(hidden, false, record);
    step_cursor_capture(hidden, false, record);
    EXPECT_EQ(switches, (std::vector<bool>{true, false}));
    EXPECT_FALSE(hidden);
}

TEST_F(RealWindow, CentredResizeAtTheTopEdgeStaysOnScreen) {
    SDL_SetWindowPosition(window_->handle(), 100, 0);
    SDL_ShowWindow(window_->handle());
    // Growing from 200 to 400 high around the same centre would put the top at 0 + (200 - 400) / 2
    // = -100, so it is held at 0. The left moves to 100 - 40 = 60.
    resize_client_centered(*window_, 400, 400);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(window_->handle(), &x, &y);
    SDL_GetWindowSize(window_->handle(), &w, &h);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(x, 100 + (320 - 400) / 2);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 400);
}

TEST(CentredOuterRect, KeepsTheCentreAndNeverGoesAboveZero) {
    struct Case {
        OuterRect outer;
        BorderSizes borders;
        std::int32_t width, height;
        OuterRect expected;
    };
    // Rectangles are left, top, right, bottom. The start is (near edge + far edge - outer size) /
    // 2, and the far edge is the start plus that size. With borders, 100 x 100 becomes 110 x 135,
    // so the top is (300 - 135) / 2 = 82 and the bottom 217. In the last row the left is (-50 + 50
    // - 301) / 2 = -150, where rounding down would give -151. Its top is (10 + 110 - 101) / 2 = 9;
    // halving the size difference first would give 10.
    const std::vector<Case> cases{
        {{100, 100, 500, 400}, {}, 200, 100, {200, 200, 400, 300}},
        {{100, 0, 500, 300}, {}, 200, 500, {200, 0, 400, 500}},              // would start at -100
        {{0, 0, 300, 300}, {30, 5, 5, 5}, 100, 100, {95, 82, 205, 217}},     // borders grow the outer size
        {{-50, 10, 50, 110}, {}, 301, 101, {-150, 9, 151, 110}},             // truncation towards zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centered_outer_rect(c.outer, c.borders, c.width, c.height), c.expected);
    }
}

TEST_F(RealWindow, OwnWindowCountsOnlyOnceShown) {
    const auto pid = static_cast<std::uint32_t>(getpid());
    EXPECT_FALSE(process_has_visible_window(pid));
    SDL_ShowWindow(window_->handle());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    bool shown = false;
    // The window becomes visible to the process walk only after the X server has mapped it, so the
    // check is repeated until the deadline.
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        pump_window_messages(*window_);
        shown = process_has_visible_window(pid);
    }
    EXPECT_TRUE(shown);
    SDL_HideWindow(window_->handle());
    pump_window_messages(*window_);
    EXPECT_FALSE(process_has_visible_window(pid));
}

TEST(VisibleWindow, AnExitedProcessHasNone) {
    const pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test process.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // Collecting the child removes its process entry; until then it would linger as a zombie and
    // its id would still be taken.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(process_has_visible_window(static_cast<std::uint32_t>(child)));
}

}  // namespace
}  // namespace varlo
