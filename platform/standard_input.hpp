#pragma once

// Reading a byte stream (standard input, or a pipe in tests) on one thread
// while another thread can end that reading at any moment, even in the
// middle of a wait for bytes. Entry points: StoppableInput::read_some on the
// reading thread, StoppableInput::stop from any thread. It never closes the
// descriptor it reads.

#include <cstddef>
#include <span>
#include <variant>

namespace varlo {

// Why no more bytes will come.
enum class InputEnd {
    ended,    // the writer went away or the file ended
    stopped,  // stop() was called
    failed,   // the system refused the read
};

// The byte count of a read, or why reading is over.
using InputRead = std::variant<std::size_t, InputEnd>;

class StoppableInput {
public:
    // `descriptor` is the stream to read; 0 is standard input. A terminal's
    // end-of-input key does not end the reading: a terminal only ends when it
    // hangs up, so an operator who pressed it can still type.
    explicit StoppableInput(int descriptor = 0);
    ~StoppableInput();
    StoppableInput(const StoppableInput&) = delete;
    StoppableInput& operator=(const StoppableInput&) = delete;

    // Waits until bytes come, then gives at least one and at most the
    // buffer's size; or why none will come. Once it has given an end, every
    // later call gives an end too.
    InputRead read_some(std::span<char> buffer);

    // Makes the waiting read, and every later one, give `stopped`. Safe from
    // any thread, any number of times.
    void stop();

private:
    int descriptor_;
    bool terminal_;
    int wake_read_ = -1;   // the wake-up pipe: stop() writes a byte
    int wake_write_ = -1;
};

}  // namespace varlo
