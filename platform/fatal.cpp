#include "platform/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace varlo {

// The text is written by length, so it needs no terminating zero.
void fatal(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::abort();
}

}  // namespace varlo
