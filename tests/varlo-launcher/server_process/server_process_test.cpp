// The dedicated server child over stub servers: how it is started, what
// reaches the log, the polls, stopping, killing, restarting and closing.

#include "varlo-launcher/server_process/server_process.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/varlo-launcher/server_process/stub_servers.hpp"
#include "varlo-launcher/server_process/server_lines.hpp"

namespace varlo {
namespace {

using testing::answering_server;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// The calls that start, stop and update the server take the time as an argument. A test can
// therefore reach a poll or a time limit by passing a later instant instead of waiting for it.
class ServerProcessTest : public testing::StubServerTest {};

TEST_F(ServerProcessTest, StartsTheProgramInItsFolderAndGroupAfterWritingTheSettings) {
    write_server(answering_server);
    host.settings = "map \"square\"";
    start_server(process, host, Clock::now());
    ASSERT_TRUE(process.child.has_value()) << process.status.text;
    // The status is set by start_server itself, before any output has been read.
    EXPECT_EQ(process.status, (MessageLine{"server starting", false}));
    EXPECT_EQ(host.writes, 1);
    EXPECT_EQ(host.state_changes, 1);
    // Six lines are one from the launcher, which names the command, four from the stub's standard
    // output and one from its standard error.
    ASSERT_TRUE(frames_until([&] { return process.log.size() >= 6; }));
    // Standard error's line comes into the same log, anywhere among
    // standard output's: the two pipes are read as their lines arrive.
    EXPECT_TRUE(logged("to standard error"));
    Lines in_order;
    for (const std::string& line : process.log) {
        if (line != "to standard error") in_order.push_back(line);
    }
    ASSERT_GE(in_order.size(), 5u);
    const std::string program = host.program->string();
    EXPECT_EQ(in_order[0], fmt::format("starting {} +exec serverapp", program));
    EXPECT_EQ(in_order[1], "args: +exec serverapp");
    EXPECT_EQ(in_order[2], "cwd: " + host.program->parent_path().string());
    const std::string pid = std::to_string(process.child->process.pid());
    // A group id equal to the pid means that the child leads a process group of its own. A signal
    // sent to the launcher's group, such as Ctrl+C in a terminal, then doesn't reach the server.
    EXPECT_EQ(in_order[3], fmt::format("group: {} pid: {}", pid, pid));
    EXPECT_EQ(in_order[4], "settings: map \"square\"");
}

TEST_F(ServerProcessTest, WhatCannotStartSaysWhy) {
    host.program.reset();
    start_server(process, host, Clock::now());
    EXPECT_EQ(process.status, (MessageLine{"no varlo-ds to start (see what's missing above)", true}));

    host.program = root / "versions" / "1.0" / "varlo-ds";
    // The host's error text becomes the status as it is, and the start goes no further.
    host.write_error = "can't write serverapp.cfg: Permission denied";
    start_server(process, host, Clock::now());
    EXPECT_EQ(process.status, (MessageLine{"can't write serverapp.cfg: Permission denied", true}));

    host.write_error.reset();
    push_log_line(process, "an earlier run");
    testing::write_file(*host.program, "not a program");
    // Mode 0644 has no execute bit, so the exec is refused even for root.
    std::filesystem::permissions(*host.program, std::filesystem::perms(0644));
    start_server(process, host, Clock::now());
    EXPECT_EQ(process.status,
              (MessageLine{fmt::format("can't start {}: Permission denied", host.program->string()), true}));
    EXPECT_FALSE(process.child.has_value());
    // A failed start leaves the log of the run before it in place; the log is cleared only by a
    // start that works. The host isn't told of a change either, as the server never ran.
    EXPECT_EQ(log(), Lines{"an earlier run"});
    EXPECT_EQ(host.state_changes, 0);
}

TEST_F(ServerProcessTest, PollsEveryThreeWholeSecondsAndKeepsTheirAnswersOutOfTheLog) {
    write_server(answering_server);
    const Instant start = Clock::now();
    start_server(process, host, start);
    // Waiting for the stub's output first keeps its lines from changing the log's size while the
    // poll's answer is awaited below.
    ASSERT_TRUE(frames_until([&] { return logged("to standard error"); }));
    // The first poll is due at exactly 3000 ms after the start: 2999 ms sends nothing and 3000 ms
    // sends one. The next is due at 6000 ms, so 5999 ms adds none.
    update_server_process(process, host, start + 2999ms);
    EXPECT_EQ(process.pending_polls, 0u);
    update_server_process(process, host, start + 3000ms);
    EXPECT_EQ(process.pending_polls, 1u);
    update_server_process(process, host, start + 5999ms);
    EXPECT_EQ(process.pending_polls, 1u);
    const std::size_t logged_before = process.log.size();
    // The duration is 3500 ms less the time already gone since the start. That point lies after
    // the first poll at 3000 ms and before the second at 6000 ms, so just one answer is awaited.
    ASSERT_TRUE(frames_until([&] { return !process.players.empty(); }, 3500ms - (Clock::now() - start)));
    EXPECT_EQ(process.players, Lines{"client 0: ann (not signed in)  ping 12"});
    EXPECT_EQ(process.pending_polls, 0u);
    // The echo, the header and the client line of the poll were all kept out, so the size is
    // unchanged.
    EXPECT_EQ(process.log.size(), logged_before);
}

TEST_F(ServerProcessTest, ATypedLineReachesTheServerWhichEchoesIt) {
    write_server(answering_server);
    start_server(process, host, Clock::now());
    // Both lines are written without waiting for the stub to be ready; the pipe holds them until
    // it reads.
    send_console_line(process, "say hello there");
    send_console_line(process, "status");
    // No poll is pending, so the typed status is logged in full and fills the players list as
    // well.
    ASSERT_TRUE(frames_until([&] { return !process.players.empty(); }));
    EXPECT_TRUE(logged("] say hello there"));
    EXPECT_TRUE(logged("] status"));
    EXPECT_TRUE(logged("  client 0: ann (not signed in)  ping 12"));
}

TEST_F(ServerProcessTest, StoppingTwiceWritesQuitOnceAndTheLastLinesComeBeforeTheEnd) {
    // cat copies the input to a file until the input ends. Only then do the 1500 lines and the
    // exit come, so quit alone doesn't end this stub.
    write_server(R"(#!/bin/sh
cat > "$SETTINGS.input"
seq 1 1500
exit 3
)");
    start_server(process, host, Clock::now());
    stop_server(process, Clock::now());
    // A stop is already under way, so this call writes nothing. The input file holds a single quit
    // to show it.
    stop_server(process, Clock::now());
    EXPECT_EQ(process.status, (MessageLine{"stopping the server...", false}));
    // The stub reads until its input ends, which is when the child is killed.
    process.child->process.close_input();
    ASSERT_TRUE(frames_until([&] { return stopped(); }));
    EXPECT_EQ(read_whole_file(host.settings_file.string() + ".input").value_or(""), "quit\n");
    ASSERT_EQ(process.log.size(), 1502u);
    EXPECT_EQ(process.log[1500], "1500");
    EXPECT_EQ(process.log[1501], "server stopped (exit code: 3)");
    EXPECT_EQ(process.status, (MessageLine{"server stopped", false}));
    // One change came from the start and one from the end; asking for the stop is not a change.
    EXPECT_EQ(host.state_changes, 2);
}

TEST_F(ServerProcessTest, AServerThatIgnoresQuitIsKilledFiveSecondsLater) {
    // The loop reads quit and does nothing with it, so the server must be killed.
    write_server("#!/bin/sh\necho ready\nwhile read line; do :; done\n");
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return logged("ready"); }));
    const Instant asked = Clock::now();
    stop_server(process, asked);
    // Exactly five seconds is still within the limit, so the server lives through both frames. One
    // millisecond more is past it.
    update_server_process(process, host, asked + 5s);
    update_server_process(process, host, asked + 5s);
    EXPECT_FALSE(stopped());
    ASSERT_TRUE(frames_until([&] { return stopped(); }, 5s + 1ms));
    // 137 is 128 plus 9, the number of SIGKILL, which is how a death by signal is given as an exit
    // code.
    EXPECT_EQ(process.log.back(), "server stopped (exit code: 137)");
}

TEST_F(ServerProcessTest, AServerThatFailsToListenLeavesItsReasonBeforeTheStop) {
    write_server("#!/bin/sh\necho \"can't listen on port 27950: Address already in use\"\nexit 1\n");
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return stopped(); }));
    EXPECT_EQ(log(), (Lines{fmt::format("starting {} +exec serverapp", host.program->string()),
                            "can't listen on port 27950: Address already in use", "server stopped (exit code: 1)"}));
}

// A process that it started keeps the pipes open: the stop is logged
// after half a second all the same.
TEST_F(ServerProcessTest, AnEndIsLoggedEvenWhenThePipesStayOpen) {
    // The sleep in the background inherits the output pipes and holds them open for three seconds.
    // The readers' end marks can't come before then, so the stop can't depend on them alone.
    write_server("#!/bin/sh\nsleep 3 &\necho bye\nexit 0\n");
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return stopped(); }));
    EXPECT_EQ(process.log.back(), "server stopped (exit code: 0)");
    EXPECT_TRUE(logged("bye"));
}

TEST_F(ServerProcessTest, AServerThatClosedItsInputCannotBeReached) {
    // The stub closes its input before it prints ready. Once that line is logged nobody holds the
    // reading end, and the next write fails for certain.
    write_server("#!/bin/sh\nexec 0<&-\necho ready\nexec sleep 30\n");
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return logged("ready"); }));
    send_console_line(process, "say hi");
    EXPECT_EQ(process.status, (MessageLine{"can't reach the server: Broken pipe", true}));
    // A failed write is shown in the status and nothing more; the server may still be running, so
    // the child is kept.
    EXPECT_TRUE(process.child.has_value());
}

// A server that stops reading fills its pipe: writes then fail at once
// instead of freezing the window, and the frames go on.
TEST_F(ServerProcessTest, AServerThatStopsReadingNeverBlocksTheWindow) {
    write_server("#!/bin/sh\necho ready\nexec sleep 30\n");
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return logged("ready"); }));
    const std::string line(1000, 'x');
    // Each line is 1001 bytes with its newline. With Linux's usual pipe of 65536 bytes, 65 lines
    // take 65065 and the next doesn't fit, so the loop ends long before 200.
    for (int i = 0; i < 200 && !process.status.is_error; ++i) send_console_line(process, line);
    EXPECT_EQ(process.status, (MessageLine{"can't reach the server: Resource temporarily unavailable", true}));
    // Whatever room is left, down to the last byte.
    for (int i = 0; i < 2000; ++i) send_console_line(process, "");
    update_server_process(process, host, Clock::now() + 3s);
    // A poll that could not be written must not be counted. No echo would come for it, and the
    // next typed status would be hidden in its place.
    EXPECT_EQ(process.pending_polls, 0u);
    EXPECT_TRUE(process.child.has_value());
    // quit cannot be written either: the server is killed at once.
    stop_server(process, Clock::now());
    ASSERT_TRUE(frames_until([&] { return stopped(); }));
    EXPECT_EQ(process.log.back(), "server stopped (exit code: 137)");
}

TEST_F(ServerProcessTest, RestartStopsOnceAndStartsWithTheSettingsOfThatMoment) {
    write_server(answering_server);
    host.settings = "first";
    start_server(process, host, Clock::now());
    ASSERT_TRUE(frames_until([&] { return logged("settings: first"); }));
    host.settings = "second";
    restart_server(process, Clock::now());
    // The restart is already pending, so this call changes nothing: the settings are written twice
    // in all, once for each start.
    restart_server(process, Clock::now());
    // The new settings are written when the old server has ended and the new one starts, so the
    // host's text at that moment counts.
    ASSERT_TRUE(frames_until([&] { return logged("settings: second"); }));
    EXPECT_EQ(host.writes, 2);
    EXPECT_FALSE(process.restart_pending);
    // The new start cleared the log, so its first line is the new command and the old run's output
    // is gone.
    EXPECT_EQ(process.log.front(), fmt::format("starting {} +exec serverapp", host.program->string()));
    EXPECT_FALSE(logged("bye"));
    EXPECT_EQ(process.status, (MessageLine{"server starting", false}));
}

TEST_F(ServerProcessTest, ClosingStopsARunningServer) {
    write_server(answering_server);
    start_server(process, host, Clock::now());
    // The pid is taken now because closing removes the child.
    const std::uint32_t pid = process.child->process.pid();
    const Instant before = Clock::now();
    close_server_process(process);
    EXPECT_FALSE(process.child.has_value());
    // Ending within the five seconds shows that the server obeyed quit and was not killed at the
    // limit.
    EXPECT_LT(Clock::now() - before, 5s);
    // A dead process that nobody has waited for still has its folder under /proc. That it is gone
    // shows the child was reaped too.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST_F(ServerProcessTest, ClosingKillsAServerThatIgnoresQuitAfterFiveSeconds) {
    write_server("#!/bin/sh\nwhile read line; do :; done\n");
    start_server(process, host, Clock::now());
    const Instant before = Clock::now();
    // No frames run here: the call itself blocks until the limit has passed and the server is
    // killed.
    close_server_process(process);
    EXPECT_FALSE(process.child.has_value());
    EXPECT_GE(Clock::now() - before, 5s);
}

TEST(ServerExePath, OnlyARegularFileOfTheVersion) {
    testing::TempFolder launcher;
    const std::filesystem::path server = launcher / "versions" / "2.0" / "varlo-ds";
    EXPECT_EQ(server_exe_path(launcher.path(), std::nullopt), std::nullopt);
    EXPECT_EQ(server_exe_path(launcher.path(), "2.0"), std::nullopt);
    // A folder with the server's name exists but is no regular file, so it doesn't count.
    std::filesystem::create_directories(server);
    EXPECT_EQ(server_exe_path(launcher.path(), "2.0"), std::nullopt);
    std::filesystem::remove(server);
    // The link points at nothing yet, so it is turned down.
    std::filesystem::create_symlink(launcher / "nowhere", server);
    EXPECT_EQ(server_exe_path(launcher.path(), "2.0"), std::nullopt);
    // With its target in place the link resolves to a regular file. The path returned is that of
    // the link, not of the target.
    testing::write_file(launcher / "nowhere", "");
    EXPECT_EQ(server_exe_path(launcher.path(), "2.0"), server);
    EXPECT_EQ(server_exe_path(launcher.path(), std::nullopt), std::nullopt);
}

TEST(ServerStoppedText, DecimalOrHexadecimalWithBit31) {
    EXPECT_EQ(server_stopped_text(0), "server stopped (exit code: 0)");
    EXPECT_EQ(server_stopped_text(137), "server stopped (exit code: 137)");
    // 3221225477 is 0xc0000005, which has bit 31 set and so is written in hexadecimal, the usual
    // form of Windows status codes. 137 is far below that bit and stays decimal.
    EXPECT_EQ(server_stopped_text(3221225477u), "server stopped (exit code: 0xc0000005)");
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

// Frames over lines the test puts into the channel itself, as the readers
// would, so that what each frame takes is exact; the child is a process
// that reads its input and stands for the server.
class ServerFrames : public ::testing::Test {
protected:
    ServerFrames() {
        ChildStart start;
        start.program = "/bin/cat";
        start.input = ChildStream::pipe;
        // cat would repeat its input on its output. Sending that to null leaves the channel with
        // just the lines a test puts there.
        start.output = ChildStream::null;
        Result<ChildProcess> child = ChildProcess::start(start);
        EXPECT_TRUE(child) << child.error();
        if (child)
            process.child.emplace(RunningServer{std::move(*child), Receiver<ServerOutput>(channel), now, std::nullopt,
                                                std::nullopt, Instant{}, 0});
    }
    ~ServerFrames() override {
        // The stand-in ends at the end of its input, not on quit.
        if (process.child) process.child->process.close_input();
        // Without the end of input above, cat would take quit as text and this call would wait out
        // its five seconds.
        close_server_process(process);
    }

    void send(const std::vector<std::string>& lines) {
        // Index 0 is the text of a line; the end mark is the variant's other kind.
        for (const std::string& line : lines) channel.send(ServerOutput(std::in_place_index<0>, line));
    }

    Lines log() const { return {process.log.begin(), process.log.end()}; }

    Channel<ServerOutput> channel;
    testing::FakeServerHost host;
    ServerProcess process;
    // The frames of these tests get this one instant again and again. No poll or time limit falls
    // due between them, so the pending count and the end of the child depend on the lines sent
    // alone.
    Instant now = Clock::now();
};

const std::string header = "map square | tickrate 60";
const std::string ann = "  client 0: ann (not signed in)  ping 12";
const std::string bo = "  client 1: bo (not signed in)  ping 30";

TEST_F(ServerFrames, AnAnswerSplitOverTwoFramesEndsWithTheFirstFramesLines) {
    ASSERT_TRUE(process.child.has_value());
    process.pending_polls = 1;
    send({"] status", header, ann});
    // The end of the frame closes the answer because its header was seen, even though bo's line
    // has not come yet.
    update_server_process(process, host, now);
    EXPECT_EQ(process.players, Lines{"client 0: ann (not signed in)  ping 12"});
    EXPECT_FALSE(process.capture.has_value());
    send({bo});
    // No answer is open any more, so bo's line is an ordinary one: it is logged and the players
    // stay as they were.
    update_server_process(process, host, now);
    EXPECT_EQ(process.players, Lines{"client 0: ann (not signed in)  ping 12"});
    EXPECT_EQ(log(), Lines{bo});
}

TEST_F(ServerFrames, AnExitWithAnAnswerOpenDropsItAndEmptiesThePlayers) {
    ASSERT_TRUE(process.child.has_value());
    process.players = {"client 0: old"};
    // No poll is pending, so the echo is logged. Without a header the answer stays open past the
    // end of the frame.
    send({"] status"});
    update_server_process(process, host, now);
    ASSERT_TRUE(process.capture.has_value());
    ASSERT_TRUE(process.child->process.kill());
    // The end is seen, and the stop waits for both readers' end marks.
    ASSERT_TRUE(test::wait_until([&] {
        // The child is checked first, as a frame that removed it would leave no exit code to read.
        update_server_process(process, host, now);
        return process.child && process.child->exit_code;
    }));
    // One mark stands for one of the two pipes. The time doesn't move, so the half second allowed
    // for open pipes can't pass, and the child stays until the second mark.
    channel.send(ServerOutput(ServerOutputEnd{}));
    update_server_process(process, host, now);
    ASSERT_TRUE(process.child.has_value());
    channel.send(ServerOutput(ServerOutputEnd{}));
    update_server_process(process, host, now);
    EXPECT_FALSE(process.child.has_value());
    EXPECT_FALSE(process.capture.has_value());
    // The players go with the server: the open answer is not used, and the old entry doesn't
    // outlive the process.
    EXPECT_TRUE(process.players.empty());
    EXPECT_EQ(log(), (Lines{"] status", "server stopped (exit code: 137)"}));
    EXPECT_EQ(process.status, (MessageLine{"server stopped", false}));
}

}  // namespace
}  // namespace varlo
