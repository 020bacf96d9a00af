/*
 * Drives StoppableInput over real descriptors and checks the ways a read can finish: with bytes,
 * at the end of input, by a stop from another thread, or by failure. Pipes serve most cases, and a
 * pseudo-terminal stands for an operator at a keyboard. read_once turns a read into one comparable
 * value, either the text or the reason it ended. Where a pipe is used it is declared before the
 * input, so its read end is closed after the input is destroyed.
 */
#include "platform/standard_input.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

namespace varlo {
namespace {

// Both ends of a pipe, closed at the end.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_end = ends[0];
        write_end = ends[1];
    }
    ~Pipe() {
        if (read_end >= 0) ::close(read_end);
        close_writer();
    }
    void close_writer() {
        if (write_end >= 0) ::close(write_end);
        // The reset lets a test close the writer early: the destructor calls this again, and
        // closing the same number twice could hit a descriptor opened since.
        write_end = -1;
    }
    void write(const std::string& bytes) const {
        EXPECT_EQ(::write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
};

// What one read gave: the bytes, or the end.
std::variant<std::string, InputEnd> read_once(StoppableInput& input) {
    // A read takes at most 64 bytes, more than any text these tests send, so one call can return a
    // whole message.
    std::array<char, 64> buffer;
    InputRead got = input.read_some(buffer);
    if (const InputEnd* end = std::get_if<InputEnd>(&got)) return *end;
    return std::string(buffer.data(), std::get<std::size_t>(got));
}

using Read = std::variant<std::string, InputEnd>;

TEST(StoppableInput, GivesTheBytesThenTheEndWhenTheWriterGoes) {
    Pipe pipe;
    StoppableInput input(pipe.read_end);
    pipe.write("status\n");
    EXPECT_EQ(read_once(input), Read(std::string("status\n")));
    pipe.close_writer();
    EXPECT_EQ(read_once(input), Read(InputEnd::ended));
    // The end is lasting: a further read reports it again and doesn't block.
    EXPECT_EQ(read_once(input), Read(InputEnd::ended));
}

TEST(StoppableInput, StopEndsAReadThatWaitsForBytesNeverWritten) {
    Pipe pipe;
    StoppableInput input(pipe.read_end);
    Read got;
    std::thread reader([&] { got = read_once(input); });
    // The reader may not have reached its read yet. Either order must give `stopped`, so a stop
    // that comes early has to be remembered.
    input.stop();
    reader.join();
    EXPECT_EQ(got, Read(InputEnd::stopped));
    // Stopped stays stopped, even with bytes waiting.
    pipe.write("quit\n");
    EXPECT_EQ(read_once(input), Read(InputEnd::stopped));
    input.stop();
}

TEST(StoppableInput, ADescriptorThatIsNotOpenFails) {
    // Far above any descriptor this process opens.
    constexpr int not_open = 4000;
    // Confirms that the number really is unused, or the read below could succeed or block.
    ASSERT_EQ(::fcntl(not_open, F_GETFD), -1);
    StoppableInput input(not_open);
    EXPECT_EQ(read_once(input), Read(InputEnd::failed));
}

// A terminal's end-of-input key gives an empty read; the operator can still
// type afterwards, and only a terminal that hangs up ends the reading.
TEST(StoppableInput, ATerminalGoesOnAfterItsEndOfInputKey) {
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(controller, 0);
    // grantpt and unlockpt have to come before the terminal side is opened.
    ASSERT_EQ(::grantpt(controller), 0);
    ASSERT_EQ(::unlockpt(controller), 0);
    const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(terminal, &settings), 0);
    // In canonical mode the terminal hands over one line per read and acts on the end-of-input
    // key; in raw mode that key would arrive as an ordinary byte.
    settings.c_lflag |= ICANON;
    settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &settings), 0);
    const char end_key = static_cast<char>(settings.c_cc[VEOF]);

    StoppableInput input(terminal);
    const std::string typed = std::string("status\n") + end_key + "quit\n";
    ASSERT_EQ(::write(controller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    EXPECT_EQ(read_once(input), Read(std::string("status\n")));
    // Between the two lines the key, typed at the start of a line, yields a read of zero bytes. It
    // must be skipped here, though on a pipe the same result means the end.
    EXPECT_EQ(read_once(input), Read(std::string("quit\n")));
    ::close(controller);
    EXPECT_EQ(read_once(input), Read(InputEnd::ended));
    ::close(terminal);
}

}  // namespace
}  // namespace varlo
