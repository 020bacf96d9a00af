#include "platform/child_process.hpp"

#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system_error_text.hpp"

extern char** environ;

namespace varlo {

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program, std::span<const std::string> arguments,
                                         const std::filesystem::path& working_folder) {
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        return failure(system_error_text(error));
    int error = 0;
    // The child enters the folder itself, between fork and exec, so our own
    // working folder never changes under the other threads.
    if (!working_folder.empty()) error = ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
    pid_t pid = 0;
    if (error == 0) error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return failure(system_error_text(error));
    return ChildProcess(static_cast<std::uint32_t>(pid));
}

Result<std::uint32_t> start_unwatched_program(std::string_view program, std::span<const std::string> arguments) {
    std::vector<std::string> texts{std::string(program)};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    // It runs beside us for as long as it likes: it must not take lines
    // typed at our console.
    posix_spawn_file_actions_t actions;
    if (const int error = ::posix_spawn_file_actions_init(&actions); error != 0)
        return failure(system_error_text(error));
    int error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // glibc reports a failed exec (a missing program too) as the error of
    // the call itself, so no child is left to tell us later.
    if (error == 0) error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return failure(system_error_text(error));
    // Waiting for exactly this child leaves every other child to whoever
    // watches it. A thread that cannot be made leaves one zombie until we
    // end; the program is running all the same.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
    return static_cast<std::uint32_t>(pid);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), exit_code_(std::exchange(other.exit_code_, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    pid_ = std::exchange(other.pid_, 0);
    exit_code_ = std::exchange(other.exit_code_, std::nullopt);
    return *this;
}

int exit_code_of_wait_status(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

Result<std::optional<int>> ChildProcess::poll_exit() {
    if (exit_code_) return exit_code_;
    int status = 0;
    const pid_t ended = ::waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
    if (ended < 0) return failure(system_error_text(errno));
    if (ended == 0) return std::optional<int>{};
    // Stops and continues are not ends; WNOHANG without WUNTRACED reports
    // only ends.
    exit_code_ = exit_code_of_wait_status(status);
    return exit_code_;
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

Result<std::filesystem::path> running_program_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return failure(error.message());
    return path;
}

}  // namespace varlo
