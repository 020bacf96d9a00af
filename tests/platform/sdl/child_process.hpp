#pragma once

// A child program for the window tests: started with its standard output on
// a pipe, read line by line against deadlines, signalled and waited for.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace varlo::testing {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next whole line, or none when the deadline passes or the output ends.
    std::optional<std::string> next_line(std::chrono::steady_clock::time_point deadline);

    // Reads lines until one equals `line`; the lines read are kept in seen().
    bool wait_for_line(const std::string& line, std::chrono::milliseconds within);

    const std::vector<std::string>& seen() const { return seen_; }

    void signal(int number) const;

    // The exit status, or none when the child did not end within the time.
    std::optional<int> wait_exit(std::chrono::milliseconds within);

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::vector<std::string> seen_;
    bool reaped_ = false;
};

// Runs a program (xdotool) to its end; true when it exited 0.
bool run_program(const std::vector<std::string>& argv);

}  // namespace varlo::testing
