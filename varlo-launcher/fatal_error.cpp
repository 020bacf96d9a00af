/*
 * Writes the text by its length, so it needs no terminating null, then ends the process.
 */
#include "varlo-launcher/fatal_error.hpp"

#include <cstdio>

#include "platform/process_end.hpp"

namespace varlo {

void fatal_error(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    end_process(1);
}

}  // namespace varlo
