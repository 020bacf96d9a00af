/*
 * Flushes both streams by hand, because _exit skips stdio's own flushing.
 */
#include "platform/process_end.hpp"

#include <cstdio>

#include <unistd.h>

namespace varlo {

void end_process(int exit_code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exit_code);
}

}  // namespace varlo
