#pragma once

// Reading whole numbers off a command line one argument at a time, as the
// client's "--menu x y width height" needs them. Entry point:
// next_int_argument. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace varlo {

// The arguments still to read, from `next` on.
struct ArgumentCursor {
    std::span<const std::string> arguments;
    std::size_t next = 0;
};

// Consumes the next argument and reads it as a signed 32-bit decimal: one
// optional '+' or '-', then one or more ASCII digits, nothing else, within
// range. Anything else sets `error` and gives none; with no argument left
// the result is none and `error` is left as it was.
std::optional<std::int32_t> next_int_argument(ArgumentCursor& cursor, bool& error);

}  // namespace varlo
