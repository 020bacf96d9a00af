#pragma once

// The server's console input: standard input read on a thread of its own,
// cut into lines that go to the main loop over a channel. Entry points:
// read_console_lines (the reading itself, on any byte source) and
// ConsoleInputThread (the thread over standard input, which quit stops and
// joins). It never looks inside a line beyond its line ending and encoding.

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "common/channel.hpp"
#include "platform/standard_input.hpp"

namespace varlo {

// The longest line taken; a longer one is dropped up to its line feed, so
// endless input without line feeds cannot grow the server without bound.
inline constexpr std::size_t max_console_line_bytes = 64 * 1024;

// Where the reader gets its bytes: fills the front of the buffer, or tells
// why no more will come.
using ReadSome = std::function<InputRead(std::span<char> buffer)>;

// Sends every line on the channel, without its line feed (and the carriage
// return before it), until the input ends or is stopped, or nobody receives
// any more; then closes the channel. A last line without a line feed is sent
// whole; empty lines are sent too. A line that is not UTF-8 is dropped and
// the lines after it still come.
void read_console_lines(const ReadSome& read_some, const Channel<std::string>& lines);

// The thread reading standard input into the channel. Moving hands the
// thread over (a thread moved onto is stopped first); the destructor stops
// and joins it like stop().
class ConsoleInputThread {
public:
    ConsoleInputThread() = default;
    ConsoleInputThread(ConsoleInputThread&&) = default;
    ConsoleInputThread& operator=(ConsoleInputThread&& other) noexcept;
    ~ConsoleInputThread();

    // Starts reading `descriptor` (0, standard input) into `lines`. A thread
    // that cannot be made ends the program, with "failed to spawn thread"
    // and the system's text on standard error.
    void start(Channel<std::string> lines, int descriptor = 0);

    // Ends the reading, even while it waits for input, and waits for the
    // thread; nothing when it was never started or has been stopped.
    void stop();

    bool running() const { return thread_.joinable(); }

private:
    std::unique_ptr<StoppableInput> input_;
    std::thread thread_;
};

}  // namespace varlo
