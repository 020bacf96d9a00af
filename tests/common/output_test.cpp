#include "common/output.hpp"

#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace varlo {
namespace {

TEST(OutputRing, KeepsTheNewest1024Lines) {
    Console console("cfg");
    testing::internal::CaptureStdout();
    for (int i = 1; i <= 1025; ++i) console_print(console, "line " + std::to_string(i));
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(console.output_lines.size(), 1024u);
    EXPECT_EQ(console.output_lines.front(), "line 2");
    EXPECT_EQ(console.output_lines.back(), "line 1025");
    EXPECT_EQ(printed.substr(0, 14), "line 1\nline 2\n");
}

TEST(OutputRing, MultiLineTextIsOneEntry) {
    Console console("cfg");
    testing::internal::CaptureStdout();
    console_print_str(console, "a\nb");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\nb\n");
    ASSERT_EQ(console.output_lines.size(), 1u);
    EXPECT_EQ(console.output_lines[0], "a\nb");
}

// Each line reaches a pipe reader whole, in one write.
TEST(OutputRing, PipeReaderGetsWholeLines) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        Console console("cfg");
        console_print(console, std::string(3000, 'x'));
        _exit(0);
    }
    close(fds[1]);
    char buffer[4096];
    ssize_t first = read(fds[0], buffer, sizeof buffer);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(first, 3001);
    EXPECT_EQ(buffer[3000], '\n');
}

TEST(OutputRing, ClosedPipeDoesNotEndTheProgram) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // nobody will ever read
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        Console console("cfg");
        for (int i = 0; i < 100; ++i) console_print(console, "lost line");
        _exit(console.output_lines.size() == 100 ? 0 : 1);
    }
    close(fds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace varlo
