/*
 * Starts a program as a child process with its input and output on pipes, and lets a test talk to
 * it with time limits. Both constructors end in start, which builds the environment, spawns the
 * child and keeps its pid and one end of each pipe. Output flows through fill into buffer_, from
 * which next_line cuts whole lines into lines_; the prefix searches build on that, while
 * rest_of_output takes the buffer as it is. Once wait has collected the child, end_ holds the
 * result and the pid is no longer signalled.
 */
#include "tests/e2e/program_process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varlo::test {

namespace {

using std::chrono::steady_clock;

// Reads errno, so call it before anything else can change it.
void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The test's environment with HOME replaced and LOCALAPPDATA taken out, so
// the program's data folder is the test's, then the test's changes.
std::vector<std::string> program_environment(const std::filesystem::path& home,
                                             const std::vector<EnvironmentChange>& changes) {
    // The defaults come first so that a change from the test, being later, wins: a HOME in changes
    // beats the home folder.
    std::vector<EnvironmentChange> all{{"HOME", home.string()}, {"LOCALAPPDATA", std::nullopt}};
    all.insert(all.end(), changes.begin(), changes.end());
    auto changed = [&](std::string_view variable) {
        for (const EnvironmentChange& change : all) {
            // The "=" keeps a change to HOME from also dropping a variable such as HOMEPATH.
            if (variable.starts_with(change.name + "=")) return true;
        }
        return false;
    };
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!changed(*entry)) variables.emplace_back(*entry);
    }
    // A later change of the same name wins.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool replaced_later = std::any_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                                                [&](const EnvironmentChange& later) { return later.name == all[i].name; });
        if (all[i].value && !replaced_later) variables.push_back(all[i].name + "=" + *all[i].value);
    }
    return variables;
}

// The pointers borrow from texts, which must stay alive and unmodified while they are used. The
// closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

// Only the last part of the path counts: "build/varlo" is refused before anything starts,
// "build/varlo-ds" passes.
ProgramProcess::ProgramProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                               const std::vector<std::string>& arguments,
                               const std::vector<EnvironmentChange>& environment) {
    // The client asks its backend at start and on the menu; started here it
    // would keep the default, another machine's address.
    if (program.filename() == "varlo") {
        throw std::logic_error(
            "start the client through ClientProcess (tests/support/client_process.hpp), which "
            "keeps its backend on loopback: " +
            program.string());
    }
    start(program, home, arguments, environment);
}

ProgramProcess::ProgramProcess(ClientStart, const std::filesystem::path& program, const std::filesystem::path& home,
                               const std::vector<std::string>& arguments,
                               const std::vector<EnvironmentChange>& environment) {
    start(program, home, arguments, environment);
}

void ProgramProcess::start(const std::filesystem::path& program, const std::filesystem::path& home,
                           const std::vector<std::string>& arguments,
                           const std::vector<EnvironmentChange>& environment) {
    // Writing to a program that has closed its input then fails with EPIPE and throws, instead of
    // killing the test process. The setting holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);
    int to_child[2];
    int from_child[2];
    // Close-on-exec leaves the child only the copies made by adddup2. If it inherited the writing
    // end of its own input, it would never see that input end.
    if (pipe2(to_child, O_CLOEXEC) != 0) fail("pipe");
    if (pipe2(from_child, O_CLOEXEC) != 0) fail("pipe");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDERR_FILENO);

    std::vector<std::string> argv_texts{program.string()};
    argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_texts = program_environment(home, environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here as well: while this process held the writing end of the
    // output, reading could never reach its end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    if (spawned != 0) {
        // posix_spawn returns its error number, and fail looks in errno.
        errno = spawned;
        fail("spawn " + program.string());
    }
    pid_ = pid;
    input_ = to_child[1];
    output_ = from_child[0];
}

ProgramProcess::~ProgramProcess() {
    // Without end_ the child is not yet collected, so the pid is still its own. Waiting after the
    // kill leaves no zombie.
    if (!end_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (input_ >= 0) ::close(input_);
    ::close(output_);
}

void ProgramProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A pipe may take only part of the bytes; the loop sends the remainder.
        ssize_t written = ::write(input_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write to the program");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ProgramProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    // Makes a second call, and the destructor, skip the close.
    input_ = -1;
}

bool ProgramProcess::fill(steady_clock::time_point deadline) {
    if (output_ended_) return false;
    // Rounded up, so 0.4 ms left waits 1 ms rather than giving up early. A passed deadline becomes
    // 0, since a negative timeout would make poll wait forever; bytes already waiting are still
    // read.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now());
    pollfd watched{.fd = output_, .events = POLLIN, .revents = 0};
    if (::poll(&watched, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) return false;
    char bytes[4096];
    ssize_t got = ::read(output_, bytes, sizeof bytes);
    if (got <= 0) {
        output_ended_ = true;
        return false;
    }
    buffer_.append(bytes, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> ProgramProcess::next_line(std::chrono::milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before reading, so a buffered line is returned even with a
        // timeout of 0. From "ab\ncd" this returns "ab" and keeps "cd" for later.
        if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
            lines_.push_back(buffer_.substr(0, end));
            buffer_.erase(0, end + 1);
            return lines_.back();
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

std::optional<std::string> ProgramProcess::line_starting(std::string_view prefix, std::chrono::milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        // All skipped lines share one deadline, so steady output can't extend the wait. They
        // remain in lines_ but are not searched again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
        std::optional<std::string> line = next_line(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        if (line->starts_with(prefix)) return line;
    }
}

std::string ProgramProcess::text_after(std::string_view prefix, std::chrono::milliseconds timeout) {
    const std::optional<std::string> line = line_starting(prefix, timeout);
    return line ? line->substr(prefix.size()) : std::string();
}

std::string ProgramProcess::rest_of_output(std::chrono::milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    // These bytes don't enter lines_. After a timeout this is whatever had arrived.
    return std::exchange(buffer_, {});
}

std::optional<ProcessEnd> ProgramProcess::wait(std::chrono::milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    // A child can be collected only once, so later calls answer from end_.
    while (!end_) {
        int status = 0;
        pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            ProcessEnd end;
            if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
            end_ = end;
            break;
        }
        if (steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return end_;
}

void ProgramProcess::send_signal(int signal) {
    // A collected child's pid may already belong to another process.
    if (!end_) ::kill(pid_, signal);
}

}  // namespace varlo::test
