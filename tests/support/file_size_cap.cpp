/*
 * Lowers the process-wide file size limit in the constructor and restores it, then the signal
 * action, in the destructor.
 */
#include "tests/support/file_size_cap.hpp"

#include <cstdio>
#include <cstdlib>

namespace varlo::testing {

FileSizeCap::FileSizeCap(std::size_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGXFSZ, &ignore, &previous_action_) != 0 || ::getrlimit(RLIMIT_FSIZE, &previous_limit_) != 0) {
        std::perror("FileSizeCap");
        std::abort();
    }
    rlimit capped = previous_limit_;
    // Only the soft limit drops; the untouched hard limit lets the destructor raise it again
    // without privileges.
    capped.rlim_cur = static_cast<rlim_t>(bytes);
    if (::setrlimit(RLIMIT_FSIZE, &capped) != 0) {
        std::perror("FileSizeCap");
        std::abort();
    }
}

// The limit goes back first, while SIGXFSZ is still ignored.
FileSizeCap::~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &previous_limit_);
    ::sigaction(SIGXFSZ, &previous_action_, nullptr);
}

}  // namespace varlo::testing
