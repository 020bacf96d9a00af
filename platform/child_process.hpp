#pragma once

// Starting another program and watching it end, for the client's launcher
// start and its hand-over of a demo to another installed version: the child
// gets our environment and standard streams, and no descriptor of ours
// leaks into it (ours are close-on-exec). Asking whether it ended never
// waits. Entry points: ChildProcess::start, poll_exit,
// start_unwatched_program, current_process_id, running_program_path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

class ChildProcess {
public:
    // Starts `program` with `arguments` after its own path, in our working
    // folder or, when one is given, in `working_folder`; the failure is the
    // system's text (also for a program that cannot be run, or a working
    // folder that cannot be entered).
    static Result<ChildProcess> start(const std::filesystem::path& program, std::span<const std::string> arguments,
                                      const std::filesystem::path& working_folder = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Lets the process go on by itself: nothing is killed or waited for.
    ~ChildProcess() = default;

    std::uint32_t pid() const { return pid_; }

    // None while it runs; once it ended, its exit code, or 128 + the signal
    // number when a signal ended it. The result stays once known. The
    // failure is the system's text.
    Result<std::optional<int>> poll_exit();

private:
    explicit ChildProcess(std::uint32_t pid) : pid_(pid) {}

    std::uint32_t pid_ = 0;
    std::optional<int> exit_code_;
};

// Starts `program`, looked up through PATH when its name has no '/', with
// `arguments` after its own name, each passed as it is (no shell reads
// them) and its standard input empty (/dev/null: it must not take what is
// typed at our console), and leaves it to run on its own: nothing waits for
// it, but a thread of its own collects its end so that no zombie stays
// behind. Returns its process id; the failure is the system's text, also
// for a program that is missing or cannot be run.
Result<std::uint32_t> start_unwatched_program(std::string_view program, std::span<const std::string> arguments);

// The exit code a shell would report for a wait status: the code, or
// 128 + the signal number.
int exit_code_of_wait_status(int status);

// The process id of the running program.
std::uint32_t current_process_id();

// The file of the running program, links resolved (/proc/self/exe).
Result<std::filesystem::path> running_program_path();

}  // namespace varlo
