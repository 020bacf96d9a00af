#pragma once

// A write that fails half-way, made real: while a FileSizeCap lives, no
// regular file of this process may grow past the cap (RLIMIT_FSIZE, which
// binds root too, unlike file permissions), so a write crossing it stores
// the bytes up to the cap and then fails with "File too large", as a full
// disk would. SIGXFSZ is ignored meanwhile so the write returns the error
// instead of ending the process. Both are put back when the object goes.

#include <csignal>
#include <cstddef>

#include <sys/resource.h>

namespace varlo::testing {

class FileSizeCap {
public:
    explicit FileSizeCap(std::size_t bytes);
    ~FileSizeCap();
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    rlimit previous_limit_{};
    struct sigaction previous_action_ {};
};

}  // namespace varlo::testing
