#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::test {

// How a process ended: its exit status, or the signal that ended it.
struct ProcessEnd {
    std::optional<int> exit_status;
    std::optional<int> signal;
};

// One variable of the program's environment set (or, without a value,
// taken out) on top of the test's own.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

// A program started with pipes on its standard input and output (standard
// error goes into the same pipe), HOME set to a folder of the test's,
// LOCALAPPDATA unset and the given changes applied. A process still running
// when the object goes is killed.
//
// The client (any program file named "varlo") is refused with a
// std::logic_error: tests start it through ClientProcess
// (tests/support/client_process.hpp), which keeps its backend on loopback.
class ProgramProcess {
public:
    ProgramProcess(const std::filesystem::path& program, const std::filesystem::path& home,
                   const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment = {});
    virtual ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    void write(std::string_view bytes);
    void close_input();

    // The next whole line of output, without its line feed; none when the
    // output ended or nothing came in time.
    std::optional<std::string> next_line(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Reads lines until one starts with the prefix and returns it; none when
    // none came in time.
    std::optional<std::string> line_starting(std::string_view prefix,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The rest of the first line that starts with the prefix; empty when
    // none came in time.
    std::string text_after(std::string_view prefix, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Every byte of output until the program closes it.
    std::string rest_of_output(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The lines read so far, in order.
    const std::vector<std::string>& lines() const { return lines_; }

    // Waits for the end; none when the process still runs after the timeout.
    std::optional<ProcessEnd> wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void send_signal(int signal);
    int pid() const { return pid_; }

protected:
    // For ClientProcess alone: starts the client too.
    struct ClientStart {};
    ProgramProcess(ClientStart, const std::filesystem::path& program, const std::filesystem::path& home,
                   const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment);

private:
    void start(const std::filesystem::path& program, const std::filesystem::path& home,
               const std::vector<std::string>& arguments, const std::vector<EnvironmentChange>& environment);

    // Reads what is waiting, waiting at most until the deadline for the
    // first bytes; false at the end of output or the deadline.
    bool fill(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    bool output_ended_ = false;
    std::optional<ProcessEnd> end_;
    std::vector<std::string> lines_;
};

}  // namespace varlo::test
