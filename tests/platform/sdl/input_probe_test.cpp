// Real input under Xvfb: xdotool drives the X server, the probe prints what
// the window layer and the toolkit glue made of it. Each case ends its input
// with a press of F12 and reads up to that key's release, so every line of
// the input before it has been printed.

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "tests/platform/sdl/child_process.hpp"

namespace varlo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

constexpr const char* end_marker = "key 123 up";  // F12 released

// Runs one probe for each test and turns its output into lines to compare. A test calls start
// first, then xdotool for each piece of input it wants to see the effect of.
class InputProbe : public ::testing::Test {
protected:
    // Key repeat stays off unless a case holds a key on purpose.
    void start(std::vector<std::string> options = {}, bool autorepeat = false) {
        // The probe's path is a macro set from outside this code.
        std::vector<std::string> argv{VARLO_INPUT_PROBE};
        if (!autorepeat) argv.push_back("--no-autorepeat");
        argv.insert(argv.end(), options.begin(), options.end());
        probe_.emplace(argv);
        // The X server sends keys to the focused window, so input given before this line could be
        // lost.
        ASSERT_TRUE(probe_->wait_for_line("focus 1", 20s)) << "the probe's window never took the focus";
        // Over the window wherever it was placed; then forget the lines so far.
        ASSERT_TRUE(run_program({"xdotool", "mousemove", "640", "360"}));
        // With no words this sends just F12, and reading up to its release discards what the start
        // and the pointer move printed.
        xdotool({});
    }

    // Runs xdotool with the words, then F12, and returns the probe's lines
    // from the last marker up to this one.
    std::vector<std::string> xdotool(std::vector<std::string> words) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), words.begin(), words.end());
        // An empty list means there is nothing to run but the marker key.
        if (!words.empty()) {
            EXPECT_TRUE(run_program(argv));
        }
        EXPECT_TRUE(run_program({"xdotool", "key", "F12"}));
        // Lines enter seen() only when they are read, and nothing has been read since the last
        // marker. The current size is therefore the index of the first new line, even if the probe
        // printed it before this point.
        const std::size_t from = probe_->seen().size();
        EXPECT_TRUE(probe_->wait_for_line(end_marker, 20s)) << "no end marker";
        std::vector<std::string> lines(probe_->seen().begin() + static_cast<std::ptrdiff_t>(from), probe_->seen().end());
        // Drop the marker's own lines and the pointer noise.
        std::erase_if(lines, [](const std::string& line) {
            return line.starts_with("key 123") || line.starts_with("cursor") || line.starts_with("ui pointer") ||
                   line.starts_with("raw");
        });
        return lines;
    }

    // Empty until a test starts it with its own options. Emplacing again destroys the earlier
    // child, which kills it if it was not yet reaped.
    std::optional<ChildProcess> probe_;
};

TEST_F(InputProbe, CapturedRelativeMotionArrivesAsExactRawSums) {
    start({"--capture"});
    // The bare -- ends xdotool's options, so that a negative distance such as -5 is not taken for
    // one.
    ASSERT_TRUE(run_program({"xdotool", "mousemove_relative", "--", "30", "20"}));
    ASSERT_TRUE(run_program({"xdotool", "mousemove_relative", "--", "-5", "7"}));
    ASSERT_TRUE(run_program({"xdotool", "key", "F12"}));
    // The marker steps are written out here because the xdotool helper drops the raw lines this
    // test needs.
    const std::size_t from = probe_->seen().size();
    ASSERT_TRUE(probe_->wait_for_line(end_marker, 20s));
    long dx = 0;
    long dy = 0;
    for (std::size_t i = from; i < probe_->seen().size(); ++i) {
        std::istringstream line(probe_->seen()[i]);
        std::string word;
        long device = 0, x = 0, y = 0;
        // A line reads as the word raw, a device number and two distances; anything else is
        // skipped.
        if (line >> word && word == "raw" && line >> device >> x >> y) {
            dx += x;
            dy += y;
        }
    }
    // 30 - 5 = 25 across and 20 + 7 = 27 down. Sums are compared, so it does not matter how many
    // lines the motion was split into.
    EXPECT_EQ(dx, 25);
    EXPECT_EQ(dy, 27);
}

TEST_F(InputProbe, HeldKeyGivesOneDownThenRepeatsThenOneUp) {
    start({}, true);
    // The key is held for 0.9 seconds so that the server's repeat sets in before the release.
    std::vector<std::string> lines = xdotool({"keydown", "a", "sleep", "0.9", "keyup", "a"});
    // Keeps the window layer's key lines; typed text and the toolkit's lines, which begin with ui,
    // go.
    std::erase_if(lines, [](const std::string& line) { return !line.starts_with("key "); });
    // One press, at least one repeat and one release.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "key 65 down");
    EXPECT_EQ(lines.back(), "key 65 up");
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], "key 65 down repeat");
}

// The window layer's lines and the toolkit's each come in their order; how
// the two interleave depends on how many of the events one frame takes in.
TEST_F(InputProbe, CtrlCCopiesAndItsReleaseIsAKeyWithCtrl) {
    start();
    // Separate presses and releases fix the order, so that C is let go while Ctrl is still down.
    const std::vector<std::string> lines = xdotool({"keydown", "ctrl", "keydown", "c", "keyup", "c", "keyup", "ctrl"});
    std::vector<std::string> window_lines;
    std::vector<std::string> toolkit_lines;
    for (const std::string& line : lines) (line.starts_with("ui ") ? toolkit_lines : window_lines).push_back(line);
    // A line shows the modifiers as they stand after its event: the release of C still has ctrl,
    // the release of Ctrl itself no longer does.
    EXPECT_THAT(window_lines, ElementsAre("key 17 down ctrl", "key 67 down ctrl", "key 67 up ctrl", "key 17 up"));
    // No press of C appears here, because the toolkit gets it as the copy.
    EXPECT_THAT(toolkit_lines, ElementsAre("ui copy", "ui key C up ctrl"));
    // The copy comes of the press, so never before it.
    const auto at = [&](std::string_view line) { return std::ranges::find(lines, line) - lines.begin(); };
    // Both lines were found above, so neither position is the end of the list.
    EXPECT_LT(at("key 67 down ctrl"), at("ui copy"));
}

TEST_F(InputProbe, CtrlAltVIsTheLetterWithModifiers) {
    start({"--clipboard", "pasted"});
    const std::vector<std::string> lines = xdotool({"key", "ctrl+alt+v"});
    EXPECT_THAT(lines, Contains("key 86 down ctrl alt"));
    EXPECT_THAT(lines, Contains("ui key V down ctrl alt"));
    // With Alt held as well, Ctrl+V is no paste even though the clipboard has text to give.
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("ui paste"))));
}

TEST_F(InputProbe, CtrlVPastesOnceWithClipboardText) {
    // The text has characters of one, two and four bytes in UTF-8, so a paste cut at the wrong
    // byte would show.
    start({"--clipboard", "aé😀"});
    const std::vector<std::string> lines = xdotool({"keydown", "ctrl", "key", "v", "keyup", "ctrl"});
    // Counted, since a mere search would also pass if the paste came twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ui paste \"aé😀\""), 1);
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("ui key V down"))));
}

TEST_F(InputProbe, CtrlVWithoutClipboardTextGivesNothing) {
    start();
    const std::vector<std::string> lines = xdotool({"keydown", "ctrl", "key", "v", "keyup", "ctrl"});
    EXPECT_THAT(lines, Contains("key 86 down ctrl"));
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("ui paste"))));
    // The press is kept from the toolkit even when there is nothing to paste.
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("ui key V down"))));
}

TEST_F(InputProbe, TypedTextLosesTheConsoleKeysOnlyForTheToolkit) {
    start();
    std::string text;
    std::string ui_text;
    for (const std::string& line : xdotool({"type", "a~b"})) {
        // The opening word, space and quote take 6 characters and the closing quote one more, so a
        // line of 8 leaves 1 character of text. The toolkit's prefix below is 3 longer. Pieces are
        // joined because typing may arrive over several lines.
        if (line.starts_with("text \"")) text += line.substr(6, line.size() - 7);
        if (line.starts_with("ui text \"")) ui_text += line.substr(9, line.size() - 10);
    }
    EXPECT_EQ(text, "a~b");
    EXPECT_EQ(ui_text, "ab");
}

TEST_F(InputProbe, CtrlAKeepsTheKeyButTypesNoText) {
    start();
    const std::vector<std::string> lines = xdotool({"key", "ctrl+a"});
    EXPECT_THAT(lines, Contains("key 65 down ctrl"));
    // Only lines that begin with text are meant, which are the window layer's own.
    EXPECT_THAT(lines, Not(Contains(::testing::StartsWith("text"))));
}

TEST_F(InputProbe, SideButtonsAndWheelNotches) {
    start();
    double wheel = 0;
    std::vector<std::string> buttons;
    // X numbers the side buttons 8 and 9 and reports the wheel as clicks of 4 for up and 5 for
    // down. Two up and one down leave a sum of 1.
    for (const std::string& line : xdotool({"click", "8", "click", "9", "click", "4", "click", "4", "click", "5"})) {
        if (line.starts_with("button ")) buttons.push_back(line);
        if (line.starts_with("wheel ")) wheel += std::stod(line.substr(6));
    }
    EXPECT_THAT(buttons, ElementsAre("button 3 down", "button 3 up", "button 4 down", "button 4 up"));
    EXPECT_EQ(wheel, 1.0);
}

TEST_F(InputProbe, AResizeReportsTheNewDrawableSize) {
    start();
    // The window is found by the probe's pid, and its id is read from the output of xdotool, which
    // is why this runs as a ChildProcess.
    ChildProcess search({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(probe_->pid())});
    const std::optional<std::string> id = search.next_line(std::chrono::steady_clock::now() + 20s);
    ASSERT_TRUE(id) << "the probe's window was not found by its pid";
    EXPECT_THAT(xdotool({"windowsize", *id, "800", "600"}), Contains("resized 800 600"));
}

TEST_F(InputProbe, SigtermQuitsCleanly) {
    start();
    probe_->signal(SIGTERM);
    EXPECT_TRUE(probe_->wait_for_line("quit", 20s));
    // Exit code 0 shows that the probe ended by itself; death by the signal would give 128 + 15 =
    // 143.
    EXPECT_EQ(probe_->wait_exit(20s), 0);
}

// The X server's screen size as xdpyinfo reports it ("1920x1080").
std::string screen_dimensions() {
    ChildProcess info({"xdpyinfo"});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (const std::optional<std::string> line = info.next_line(deadline)) {
        std::istringstream words(*line);
        std::string word, size;
        // The first word of a line is its label and the second its value; the rest is ignored.
        if (words >> word >> size && word == "dimensions:") return size;
    }
    // Equals no size, so a comparison fails with a readable value.
    return "none";
}

TEST_F(InputProbe, ADisplayModeIsTheNearestListedAndTheDesktopComesBackUnchanged) {
    // Started directly, as this case sends no keys and need not wait for the focus.
    probe_.emplace(std::vector<std::string>{VARLO_INPUT_PROBE, "--display-mode", "1280x720"});
    ASSERT_TRUE(probe_->wait_for_line("display mode restored 1920 1080", 20s))
        << (probe_->seen().empty() ? std::string("no output") : probe_->seen().back());
    // The mode was printed before the restore, so it is already among the lines read.
    EXPECT_THAT(probe_->seen(), Contains("display mode 1920 1080"));
    // Asks the X server itself, so the check does not rest on what the probe says of its own work.
    EXPECT_EQ(screen_dimensions(), "1920x1080");
    probe_->signal(SIGTERM);
    EXPECT_TRUE(probe_->wait_for_line("quit", 20s));
    EXPECT_EQ(probe_->wait_exit(20s), 0);
}

TEST_F(InputProbe, AMalformedDisplayModeIsAUsageError) {
    // In turn: no height at all, an empty height, an empty width, a zero width, a letter inside a
    // number, and a third part.
    for (const char* size : {"1280", "1280x", "x720", "0x720", "12a0x720", "1280x720x1"}) {
        probe_.emplace(std::vector<std::string>{VARLO_INPUT_PROBE, "--display-mode", size});
        // The probe must end by itself with code 2; one that opened its window and stayed would
        // give none after 20 seconds.
        EXPECT_EQ(probe_->wait_exit(20s), 2) << size;
    }
}

}  // namespace
}  // namespace varlo::testing
