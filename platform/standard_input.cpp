#include "platform/standard_input.hpp"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace varlo {

StoppableInput::StoppableInput(int descriptor) : descriptor_(descriptor), terminal_(::isatty(descriptor) == 1) {
    int ends[2];
    // Without the wake-up pipe a stop can only be seen between reads; the
    // reader then still ends with its input.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wake_read_ = ends[0];
        wake_write_ = ends[1];
    }
}

StoppableInput::~StoppableInput() {
    if (wake_read_ >= 0) ::close(wake_read_);
    if (wake_write_ >= 0) ::close(wake_write_);
}

InputRead StoppableInput::read_some(std::span<char> buffer) {
    for (;;) {
        pollfd waits[2] = {{descriptor_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
        const nfds_t count = wake_read_ >= 0 ? 2 : 1;
        if (::poll(waits, count, -1) < 0) {
            if (errno == EINTR) continue;
            return InputEnd::failed;
        }
        if (count == 2 && waits[1].revents != 0) return InputEnd::stopped;
        const short seen = waits[0].revents;
        if ((seen & POLLNVAL) != 0) return InputEnd::failed;
        if (seen == 0) continue;
        const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
        if (got > 0) return static_cast<std::size_t>(got);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return InputEnd::failed;
        }
        // A terminal gives one empty read per end-of-input key and goes on
        // taking lines; only a hung-up one is over.
        if (terminal_ && (seen & POLLHUP) == 0) continue;
        return InputEnd::ended;
    }
}

void StoppableInput::stop() {
    if (wake_write_ < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing more is needed.
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
}

}  // namespace varlo
