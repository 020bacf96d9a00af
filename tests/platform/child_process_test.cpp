#include "platform/child_process.hpp"

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// Polls without blocking until the child ended or a generous limit passed.
std::optional<int> wait_for_exit(ChildProcess& child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        Result<std::optional<int>> ended = child.poll_exit();
        if (!ended) {
            ADD_FAILURE() << ended.error();
            return std::nullopt;
        }
        if (*ended) return *ended;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

TEST(ChildProcess, ReportsTheExitCode) {
    const std::vector<std::string> arguments{"-c", "exit 7"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_GT(child->pid(), 0u);
    EXPECT_EQ(wait_for_exit(*child), 7);
    EXPECT_EQ(child->poll_exit().value(), std::optional<int>(7)) << "the end stays known";
}

TEST(ChildProcess, ASignalDeathIs128PlusTheSignal) {
    const std::vector<std::string> arguments{"-c", "kill -9 $$"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(wait_for_exit(*child), 137);
}

TEST(ChildProcess, ARunningChildIsNotEnded) {
    const std::vector<std::string> arguments{"-c", "exec sleep 30"};
    Result<ChildProcess> child = ChildProcess::start("/bin/sh", arguments);
    ASSERT_TRUE(child.has_value()) << child.error();
    EXPECT_EQ(child->poll_exit().value(), std::optional<int>{});
    ::kill(static_cast<pid_t>(child->pid()), SIGTERM);
    EXPECT_EQ(wait_for_exit(*child), 128 + SIGTERM);
}

TEST(ChildProcess, AMissingProgramIsTheSystemsText) {
    Result<ChildProcess> child = ChildProcess::start("/nonexistent/program", {});
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(RunningProgram, IsThisTestProgram) {
    Result<std::filesystem::path> path = running_program_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(path->filename(), "platform_tests");
}

}  // namespace
}  // namespace varlo
