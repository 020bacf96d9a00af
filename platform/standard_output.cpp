/*
 * Hands bytes straight to the descriptor with no buffer of its own, and has fatal write signals
 * ignored so that a lost reader shows up as a failed write.
 */
#include "platform/standard_output.hpp"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <mutex>

#include <unistd.h>

namespace varlo {

void write_to_standard_output(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A write may take only a part: of 100 bytes with 60 taken, the last 40 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ignore_write_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::signal(SIGPIPE, SIG_IGN);
        std::signal(SIGXFSZ, SIG_IGN);
    });
}

}  // namespace varlo
