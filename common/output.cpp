#include "common/output.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>

#include <unistd.h>

namespace varlo {

void ignore_broken_pipe_signal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

namespace {

void write_to_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // no output attached, or nobody reading: the ring still has it
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void console_print(Console& console, std::string line) {
    line.push_back('\n');
    write_to_standard_output(line);
    line.pop_back();
    if (console.output_lines.size() >= output_ring_capacity) console.output_lines.pop_front();
    console.output_lines.push_back(std::move(line));
}

void print_output_line(std::string_view line) {
    std::string bytes(line);
    bytes.push_back('\n');
    write_to_standard_output(bytes);
}

void console_print_str(Console& console, std::string_view line) {
    console_print(console, std::string(line));
}

}  // namespace varlo
