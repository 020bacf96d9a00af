#include "common/output.hpp"

#include "common/log_text.hpp"
#include "platform/standard_output.hpp"

namespace varlo {

void console_print(Console& console, std::string line) {
    if (console.terminal_safe_output) {
        std::string shown = terminal_safe_line(line);
        shown.push_back('\n');
        write_to_standard_output(shown);
    } else {
        line.push_back('\n');
        write_to_standard_output(line);
        line.pop_back();
    }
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
