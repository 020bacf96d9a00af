/*
 * Turns raw input bytes into whole text lines and passes them on through a channel. The reading
 * loop hands each chunk to a cutter, which keeps an unfinished line between reads, and closes the
 * channel once the loop ends for whatever reason. The thread uses the input object its owner
 * holds, so a stop must end the read and join before that object is freed.
 */
#include "varlo-ds/console_input.hpp"

#include <array>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "common/text.hpp"
#include "platform/fatal.hpp"

namespace varlo {
namespace {

// Gathers bytes into lines and hands each whole one on.
class LineCutter {
public:
    explicit LineCutter(const Channel<std::string>& lines) : lines_(lines) {}

    // False once nobody receives any more.
    bool take(std::string_view bytes) {
        // A chunk "ab\ncd" sends "ab" and leaves "cd" in line_ until a later chunk brings its line
        // feed.
        while (!bytes.empty()) {
            const std::size_t feed = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, feed);
            if (!skipping_) {
                // line_ never exceeds the limit, so the subtraction cannot wrap. With 65535 bytes
                // gathered, a piece of 1 byte still fits and one of 2 starts skipping.
                if (piece.size() > max_console_line_bytes - line_.size()) {
                    skipping_ = true;
                    line_.clear();
                } else {
                    line_.append(piece);
                }
            }
            if (feed == std::string_view::npos) return true;
            bytes.remove_prefix(feed + 1);
            if (line_.ends_with('\r')) line_.pop_back();
            if (!finish_line()) return false;
        }
        return true;
    }

    // The input ended: a last line without its line feed is whole.
    void end() {
        // An over-long line has already emptied line_, so its unfinished tail is not sent.
        if (!line_.empty()) (void)finish_line();
    }

private:
    bool finish_line() {
        const bool skipped = std::exchange(skipping_, false);
        std::string line = std::exchange(line_, {});
        // A dropped line still returns true, because false would end the reading.
        if (skipped || !is_valid_utf8(line)) return true;
        return lines_.send(std::move(line));
    }

    const Channel<std::string>& lines_;
    std::string line_;
    bool skipping_ = false;  // inside a line that is too long
};

}  // namespace

void read_console_lines(const ReadSome& read_some, const Channel<std::string>& lines) {
    LineCutter cutter(lines);
    std::array<char, 4096> buffer;
    for (;;) {
        const InputRead got = read_some(buffer);
        if (const std::size_t* count = std::get_if<std::size_t>(&got)) {
            if (!cutter.take(std::string_view(buffer.data(), *count))) break;
            continue;
        }
        // A stopped reader's half line is no command anybody finished typing.
        if (std::get<InputEnd>(got) == InputEnd::ended) cutter.end();
        break;
    }
    lines.close();
}

ConsoleInputThread::~ConsoleInputThread() { stop(); }

ConsoleInputThread& ConsoleInputThread::operator=(ConsoleInputThread&& other) noexcept {
    if (this != &other) {
        // Assigning to a std::thread that is still joinable terminates the program.
        stop();
        input_ = std::move(other.input_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void ConsoleInputThread::start(Channel<std::string> lines, int descriptor) {
    input_ = std::make_unique<StoppableInput>(descriptor);
    try {
        // The captured pointer stays good when this object is moved, since only the unique_ptr
        // changes hands.
        thread_ = std::thread([input = input_.get(), lines = std::move(lines)] {
            read_console_lines([input](std::span<char> buffer) { return input->read_some(buffer); }, lines);
        });
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

void ConsoleInputThread::stop() {
    if (!thread_.joinable()) return;
    input_->stop();
    thread_.join();
    input_.reset();
}

}  // namespace varlo
