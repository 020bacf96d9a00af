#pragma once

// Starting another program and watching it end. A child is started from an
// argument array (each argument reaches it as it is: no shell reads them)
// with an environment array of its own, built from ours with named changes
// (never by changing ours: worker threads may read it meanwhile), in a
// working folder, with each standard stream inherited, /dev/null or a pipe,
// and optionally in a session or process group of its own. No descriptor of
// ours leaks into it (ours are close-on-exec, the parent's pipe ends too, so
// a pipe's end is seen once the child ends). Asking whether it ended never
// waits; kill ends it at once; wait blocks.
// Entry points: ChildProcess::start, poll_exit, kill, wait, write_input,
// read_output, read_error, take_output, take_error, PipeReadEnd,
// environment_with, start_unwatched_program, current_process_id,
// running_program_path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// What a child's standard stream is.
enum class ChildStream : std::uint8_t { inherit, null, pipe };

// Whether the child leaves our session or process group: a child in a
// session of its own has no controlling terminal, so neither Ctrl-C nor the
// hang-up of the terminal that started us reaches it.
enum class ChildGroup : std::uint8_t { ours, own_session, own_process_group };

// One variable set (or, without a value, taken out) on top of ours.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

// Our environment as "NAME=value" entries with the changes applied, a
// change's name replacing every entry of that name.
std::vector<std::string> environment_with(std::span<const EnvironmentChange> changes);

// The read end of a child's output or error pipe, taken out of the child so
// that a reader thread owns it: the thread may go on reading after the
// child's record is gone, and closes it when it ends.
class PipeReadEnd {
public:
    PipeReadEnd() = default;
    explicit PipeReadEnd(int fd) : fd_(fd) {}
    PipeReadEnd(PipeReadEnd&& other) noexcept;
    PipeReadEnd& operator=(PipeReadEnd&& other) noexcept;
    PipeReadEnd(const PipeReadEnd&) = delete;
    PipeReadEnd& operator=(const PipeReadEnd&) = delete;
    ~PipeReadEnd();

    bool is_open() const { return fd_ >= 0; }
    // Blocks for bytes; 0 at the end of the pipe. Interrupted reads are
    // repeated; the failure is the system's text.
    Result<std::size_t> read(std::span<std::uint8_t> into);
    void close();

private:
    int fd_ = -1;
};

struct ChildStart {
    std::filesystem::path program;       // run as it is, never looked up in PATH
    std::vector<std::string> arguments;  // after the program's path
    // "NAME=value" entries; none: ours as it is.
    std::optional<std::vector<std::string>> environment;
    std::filesystem::path working_folder;  // empty: ours
    ChildStream input = ChildStream::inherit;
    ChildStream output = ChildStream::inherit;
    ChildStream error = ChildStream::inherit;
    ChildGroup group = ChildGroup::ours;
};

class ChildProcess {
public:
    // The failure is the system's text (also for a program that cannot be
    // run, or a working folder that cannot be entered).
    static Result<ChildProcess> start(const ChildStart& start);

    // Starts `program` with `arguments` after its own path, in our working
    // folder or, when one is given, in `working_folder`, with our
    // environment and streams.
    static Result<ChildProcess> start(const std::filesystem::path& program, std::span<const std::string> arguments,
                                      const std::filesystem::path& working_folder = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Closes our pipe ends and lets the process go on by itself: nothing is
    // killed or waited for.
    ~ChildProcess();

    std::uint32_t pid() const { return pid_; }

    // None while it runs; once it ended, its exit code, or 128 + the signal
    // number when a signal ended it. The result stays once known. The
    // failure is the system's text.
    Result<std::optional<int>> poll_exit();

    // Blocks until it ended; its exit code as poll_exit gives it.
    Result<int> wait();

    // Ends it at once (SIGKILL); one that already ended is no failure.
    Status kill();

    // Standard input's pipe, which never blocks: the bytes the pipe took
    // (maybe fewer than given, or none while it is full). A child that
    // closed its end gives the failure "Broken pipe" (our programs ignore
    // SIGPIPE, so the write fails instead of ending them).
    Result<std::size_t> write_input(std::span<const std::uint8_t> bytes);
    // Closes our end, so the child reads the end of its input.
    void close_input();

    // Blocking reads of the output and error pipes: the bytes read into
    // `into`, 0 at the end (the child and every process it started closed
    // the stream).
    Result<std::size_t> read_output(std::span<std::uint8_t> into);
    Result<std::size_t> read_error(std::span<std::uint8_t> into);
    // Hand the output or error pipe over to a reader (closed when it was
    // not a pipe or was already taken); the child's reads then fail.
    PipeReadEnd take_output();
    PipeReadEnd take_error();

private:
    struct Pipes {
        int input = -1;
        int output = -1;
        int error = -1;
    };
    ChildProcess(std::uint32_t pid, Pipes pipes) : pid_(pid), pipes_(pipes) {}
    void close_pipes();

    std::uint32_t pid_ = 0;
    Pipes pipes_;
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
