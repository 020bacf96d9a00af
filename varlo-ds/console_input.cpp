#include "varlo-ds/console_input.hpp"

#include <iostream>
#include <system_error>
#include <thread>

#include "common/text.hpp"
#include "platform/fatal.hpp"

namespace varlo {

void read_console_lines(std::istream& input, const Channel<std::string>& lines) {
    std::string line;
    while (std::getline(input, line)) {
        if (!is_valid_utf8(line)) break;
        // At the end of input getline found no line feed: the line is whole.
        bool had_line_feed = !input.eof();
        if (had_line_feed && line.ends_with('\r')) line.pop_back();
        if (!lines.send(std::move(line))) break;
        line.clear();
    }
    lines.close();
}

void start_console_input_thread(Channel<std::string> lines) {
    try {
        std::thread([lines = std::move(lines)] { read_console_lines(std::cin, lines); }).detach();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace varlo
