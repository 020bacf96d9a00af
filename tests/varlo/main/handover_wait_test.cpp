// The wait after a demo was handed to another installed version: the client
// ends once that version shows a window, or 30 s after it started; a
// version that ends first is reported and the client runs on.

#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

// A real /bin/sh child plays the other version while the harness supplies the clock and the
// display, so the 30 s limit is tested without waiting for it. hand_over() stores the child and
// its start instant in app->handed_over, and each frame() then runs one whole frame and returns
// how it ended. Real time matters only where a test waits for the child to exit.
const GameCommandHandlers no_handlers;

class HandoverWait : public ::testing::Test {
protected:
    // The pid is copied out before the child moves into the client, because handed_over is emptied
    // once the child has ended and TearDown still needs the number.
    void hand_over(const char* script) {
        app = harness.started();
        ASSERT_NE(app, nullptr);
        const std::vector<std::string> arguments{"-c", script};
        Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
        ASSERT_TRUE(child.has_value()) << child.error();
        pid = child->pid();
        app->handed_over = HandedOverProcess{std::move(*child), harness.clock.now()};
    }
    void TearDown() override {
        if (pid != 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
    FrameEnd frame() { return run_frame(*app, no_handlers).value(); }

    // Frames until the console says `line`, within a real-time limit.
    bool frames_until_line(const std::string& line) {
        // The child exits in real time, so this limit uses steady_clock; the harness clock stands
        // still here.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (frame() != FrameEnd::next_frame) return false;
            const std::vector<std::string> lines = console_lines(*app);
            if (std::ranges::find(lines, line) != lines.end()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    std::uint32_t pid = 0;
};

TEST_F(HandoverWait, AWindowOfTheOtherVersionEndsThisClient) {
    // With exec, sleep takes over the shell's process, so pid names the sleeper itself.
    hand_over("exec sleep 60");
    harness.clock.advance(29s);
    EXPECT_EQ(frame(), FrameEnd::next_frame);
    harness.display.visible_pids.insert(pid);
    EXPECT_EQ(frame(), FrameEnd::shut_down);
}

TEST_F(HandoverWait, WithoutAWindowItEndsAfterThirtySeconds) {
    hand_over("exec sleep 60");
    harness.clock.advance(30s);
    EXPECT_EQ(frame(), FrameEnd::next_frame) << "30 s exactly does not count";
    harness.clock.advance(1ns);
    EXPECT_EQ(frame(), FrameEnd::shut_down);
}

TEST_F(HandoverWait, AVersionThatEndsFirstIsReported) {
    hand_over("exit 3");
    EXPECT_TRUE(frames_until_line("the other version closed while starting (exit code: 3)"));
    EXPECT_FALSE(app->handed_over.has_value());
    harness.clock.advance(31s);
    EXPECT_EQ(frame(), FrameEnd::next_frame) << "the client runs on";
}

TEST_F(HandoverWait, ASignalDeathIs128PlusTheSignal) {
    // $$ is the shell's own pid; SIGKILL is 9, hence 128 + 9 = 137.
    hand_over("kill -9 $$");
    EXPECT_TRUE(frames_until_line("the other version closed while starting (exit code: 137)"));
}

}  // namespace
}  // namespace varlo
