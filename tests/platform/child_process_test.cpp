/*
 * Starts real programs, mostly /bin/sh with a one-line script, and checks what the parent learns
 * of them: the exit code, the signal that ended them, a failed start, what came through the pipes.
 * A test fills in what to start, checks that the start worked, uses the pipes it asked for, and
 * takes the end with wait() or wait_for_exit(). Where a test reads a pipe through the child
 * itself, it reads to the end before wait(), so the child cannot hang on a full pipe while the
 * parent waits for it.
 */
#include "platform/child_process.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/standard_output.hpp"

namespace varlo {
namespace {

// Polls without blocking until the child ended or a generous limit passed.
std::optional<int> wait_for_exit(ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        Result<std::optional<int>> ended = child.poll_exit();
        if (!ended) {
            // The ASSERT macros return void, so a function with a result has to record the failure
            // and return by itself.
            ADD_FAILURE() << ended.error();
            return std::nullopt;
        }
        // Asks whether there is an exit code, not whether it is nonzero: an exit code of 0 ends
        // the loop too, and an empty optional means the child still runs.
        if (*ended) return *ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Running out of time records no failure here; the caller's comparison with a number fails on
    // the empty result.
    return std::nullopt;
}

TEST(ChildProcess, ReportsTheExitCode) {
    const std::vector<std::string> arguments{"-c", "exit 7"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_GT(child->pid(), 0u);
    EXPECT_EQ(wait_for_exit(*child), 7);
    // The system hands out the status of an ended child once, so a second poll can only answer
    // from what the object kept.
    EXPECT_EQ(child->poll_exit().value(), std::optional<int>(7)) << "the end stays known";
}

TEST(ChildProcess, ASignalDeathIs128PlusTheSignal) {
    // The shell puts its own pid in place of $$, so it kills itself: 128 + 9 = 137.
    const std::vector<std::string> arguments{"-c", "kill -9 $$"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(wait_for_exit(*child), 137);
}

TEST(ChildProcess, ARunningChildIsNotEnded) {
    // exec turns the shell into sleep under the same pid, so the SIGTERM sent below reaches the
    // sleeping program itself and leaves no sleep behind.
    const std::vector<std::string> arguments{"-c", "exec sleep 30"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->poll_exit().value(), std::optional<int>{});
    ::kill(static_cast<pid_t>(child->pid()), SIGTERM);
    EXPECT_EQ(wait_for_exit(*child), 128 + SIGTERM);
}

TEST(ChildProcess, AMissingProgramIsTheSystemsText) {
    // A program that cannot be run has to show up as a failed start, not as a child that starts
    // and ends with an error code.
    Result<ChildProcess> child = ChildProcess::start("/nonexistent/program", {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(RunningProgram, IsThisTestProgram) {
    Result<std::filesystem::path> path = running_program_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    // Tied to the name of the test executable: renaming that in the build means changing it here.
    EXPECT_EQ(path->filename(), "platform_tests");
}

// Reads the output pipe to its end.
std::string all_output(ChildProcess& child) {
    std::string text;
    std::uint8_t buffer[256];
    for (;;) {
        Result<std::size_t> got = child.read_output(buffer);
        // An error and the end of the pipe both stop the reading, and the text so far is returned;
        // a broken read shows up as a wrong text in the caller.
        if (!got || *got == 0) return text;
        text.append(reinterpret_cast<const char*>(buffer), *got);
    }
}

TEST(ChildProcess, ArgumentsAsTheyAreAndAnEnvironmentOfItsOwn) {
    ChildStart start;
    start.program = "/bin/sh";
    // With -c the first argument after the script becomes $0, so "$@" holds the four after "sh".
    // printf repeats its format for each, giving "two words||$HOME|*|": the empty one is kept and
    // nothing is expanded. ${VARLO_B-unset} gives "unset" only for a variable that does not exist,
    // not for an empty one.
    start.arguments = {"-c", "printf '%s|' \"$@\"; printf '%s|%s|%s' \"$PWD\" \"${VARLO_A-unset}\" \"${VARLO_B-unset}\"",
                       "sh", "two words", "", "$HOME", "*"};
    const std::vector<EnvironmentChange> changes{{"VARLO_A", "new"}, {"VARLO_B", std::nullopt}};
    start.environment = environment_with(changes);
    start.working_folder = "/usr";
    start.output = ChildStream::pipe;
    // Set after the environment was built but before the start: a child that took the parent's
    // environment of that moment would print "ours".
    setenv("VARLO_B", "ours", 1);
    Result<ChildProcess> child = ChildProcess::start(start);
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(all_output(*child), "two words||$HOME|*|/usr|new|unset");
    EXPECT_EQ(child->wait(), 0);
    EXPECT_STREQ(getenv("VARLO_B"), "ours");
    unsetenv("VARLO_B");
}

TEST(ChildProcess, TheEnvironmentKeepsOursWithTheChanges) {
    setenv("VARLO_KEPT", "kept", 1);
    setenv("VARLO_CHANGED", "old", 1);
    const std::vector<EnvironmentChange> changes{{"VARLO_CHANGED", "first"}, {"VARLO_CHANGED", "last"}, {"VARLO_NEW", "x"}};
    const std::vector<std::string> entries = environment_with(changes);
    EXPECT_EQ(std::ranges::count(entries, "VARLO_KEPT=kept"), 1);
    EXPECT_EQ(std::ranges::count(entries, "VARLO_CHANGED=last"), 1);
    // Counts by the name alone, to catch an "old" or "first" entry left beside the right one. Of
    // two changes to one variable the later wins.
    EXPECT_EQ(std::ranges::count_if(entries, [](const std::string& e) { return e.starts_with("VARLO_CHANGED="); }), 1);
    EXPECT_EQ(std::ranges::count(entries, "VARLO_NEW=x"), 1);
    unsetenv("VARLO_KEPT");
    unsetenv("VARLO_CHANGED");
}

TEST(ChildProcess, NullAndPipedStreams) {
    ChildStart start;
    start.program = "/bin/sh";
    // cat runs until its input ends, and only then does the error text come. The read then finds
    // no more input, and the echo after || makes the script end with 0.
    start.arguments = {"-c", "cat; echo to-error >&2; read line < /dev/stdin || echo input-ended"};
    start.input = ChildStream::pipe;
    start.output = ChildStream::null;
    start.error = ChildStream::pipe;
    Result<ChildProcess> child = ChildProcess::start(start);
    ASSERT_TRUE(child) << child.error();
    const std::string_view line = "typed\n";
    Result<std::size_t> written =
        child->write_input(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, line.size());
    // Has to come before the reading below: with the input still open cat would not end, the
    // script would never reach its error text, and both sides would wait for each other.
    child->close_input();
    std::string error;
    std::uint8_t buffer[64];
    for (;;) {
        Result<std::size_t> got = child->read_error(buffer);
        ASSERT_TRUE(got);
        if (*got == 0) break;
        error.append(reinterpret_cast<const char*>(buffer), *got);
    }
    EXPECT_EQ(error, "to-error\n");
    EXPECT_EQ(child->wait(), 0);
}

// A reader thread owns the pipe it was given: it reads on after the
// child's record went, and the child's own reads of that pipe then fail.
TEST(ChildProcess, ATakenOutputPipeOutlivesTheChildsRecord) {
    ChildStart start;
    start.program = "/bin/sh";
    start.arguments = {"-c", "echo first; echo second"};
    start.output = ChildStream::pipe;
    // Declared outside the block so that it outlives the child object, which goes at the closing
    // brace.
    PipeReadEnd output;
    std::uint8_t buffer[64];
    {
        Result<ChildProcess> child = ChildProcess::start(start);
        ASSERT_TRUE(child) << child.error();
        output = child->take_output();
        ASSERT_TRUE(output.is_open());
        // Taking the pipe leaves the child without one: its reads fail, and a second take gives an
        // end that is not open.
        EXPECT_FALSE(child->read_output(buffer));
        EXPECT_FALSE(child->take_output().is_open());
        // Waiting before reading works here because the 13 bytes of output fit in the pipe; a
        // child with more than a pipe holds would block and never end.
        EXPECT_EQ(child->wait(), 0);
    }
    std::string text;
    for (;;) {
        Result<std::size_t> got = output.read(buffer);
        ASSERT_TRUE(got) << got.error();
        if (*got == 0) break;
        text.append(reinterpret_cast<const char*>(buffer), *got);
    }
    EXPECT_EQ(text, "first\nsecond\n");
    output.close();
    EXPECT_FALSE(output.is_open());
    // A closed end gives an error, not the 0 that stands for the end of the output.
    EXPECT_FALSE(output.read(buffer));
}

// Our programs ignore SIGPIPE: a write to a child that closed its input
// fails, and the writer lives on.
TEST(ChildProcess, WritingToAnEndedChildIsABrokenPipe) {
    ignore_write_signals();
    ChildStart start;
    start.program = "/bin/true";
    start.input = ChildStream::pipe;
    Result<ChildProcess> child = ChildProcess::start(start);
    ASSERT_TRUE(child);
    // The child must be gone before the write. While it still held its input open, the byte could
    // go into the pipe and the write would succeed.
    EXPECT_EQ(child->wait(), 0);
    const std::uint8_t byte = 'x';
    Result<std::size_t> written = child->write_input(std::span(&byte, 1));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe");
}

TEST(ChildProcess, SessionsAndGroupsOfItsOwn) {
    for (ChildGroup group : {ChildGroup::ours, ChildGroup::own_session, ChildGroup::own_process_group}) {
        ChildStart start;
        start.program = "/bin/sh";
        start.arguments = {"-c", "ps -o sid=,pgid= -p $$"};
        start.output = ChildStream::pipe;
        start.group = group;
        Result<ChildProcess> child = ChildProcess::start(start);
        ASSERT_TRUE(child);
        const std::string pid = std::to_string(child->pid());
        std::istringstream ids(all_output(*child));
        std::string sid;
        std::string pgid;
        // Extraction with >> skips the blanks ps pads its columns with, so the ids compare as
        // plain text.
        ids >> sid >> pgid;
        EXPECT_EQ(child->wait(), 0);
        EXPECT_EQ(sid == pid, group == ChildGroup::own_session) << static_cast<int>(group);
        // A new session also makes its leader the head of a new process group, so own_session
        // matches the pid in both columns, own_process_group in the second only, and ours in
        // neither.
        EXPECT_EQ(pgid == pid, group != ChildGroup::ours) << static_cast<int>(group);
    }
}

TEST(ChildProcess, KillEndsItAndWaitReportsTheSignal) {
    const std::vector<std::string> arguments{"-c", "sleep 30"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->kill());
    EXPECT_EQ(child->wait(), 128 + SIGKILL);
    // Killing a child whose end is already known counts as success and leaves the stored 128 + 9 =
    // 137 as it was.
    EXPECT_TRUE(child->kill());
    EXPECT_EQ(child->poll_exit().value(), 128 + SIGKILL);
}

TEST(ChildProcess, AWorkingFolderThatCannotBeEntered) {
    const std::vector<std::string> arguments{"-c", "true"};
    // /bin/sh exists, so the error can only come from the folder; its text is the same as for a
    // missing program.
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments, "/nonexistent/folder");
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "No such file or directory");
}

}  // namespace
}  // namespace varlo
