#include "common/output.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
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

// A client's lines quote server texts: on standard output their control
// bytes are escaped so a terminal takes none as its own, while the ring (the
// in-game console) keeps the text as it came.
TEST(OutputRing, TerminalSafeOutputEscapesStandardOutputOnly) {
    Console console("cfg");
    console.terminal_safe_output = true;
    const std::string reason = "disconnected: bye\x1b]0;pwned\x07\r\n  client 0: fake\\\b\xc2\x9b" "2J\xff";
    testing::internal::CaptureStdout();
    console_print(console, reason);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "disconnected: bye\\x1b]0;pwned\\x07\\x0d\\x0a  client 0: fake\\\\\\x08\\x9b2J\xef\xbf\xbd\n");
    ASSERT_EQ(console.output_lines.size(), 1u);
    EXPECT_EQ(console.output_lines[0], reason);
    // Leading white space and long lines stay whole.
    testing::internal::CaptureStdout();
    console_print(console, "  " + std::string(300, 'a'));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "  " + std::string(300, 'a') + "\n");
}

// Under a file-size limit (ulimit -f) a write past it fails with EFBIG; a
// program with a console is not ended by SIGXFSZ.
TEST(OutputRing, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
    char name[] = "/tmp/varlo-fsize-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Console console("cfg");
        const rlimit limit{1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        const std::string bytes(4096, 'x');
        ssize_t first = write(file, bytes.data(), bytes.size());
        ssize_t second = write(file, bytes.data(), bytes.size());
        _exit(first == 1024 && second < 0 && errno == EFBIG ? 0 : 1);
    }
    close(file);
    int status = 0;
    waitpid(child, &status, 0);
    unlink(name);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace varlo
