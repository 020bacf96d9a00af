#pragma once

// One captured frame saved as a PNG file, for the client's captures and the
// launcher windows' --capture: 8-bit RGBA (colour type 6), not interlaced,
// the rows in the order given, every alpha written as 255 (a picture viewer
// would show anything less as see-through), the encoder's default filters
// and deflate settings, through an 8192-byte buffer. An existing file is
// replaced; a file created before a failure stays, possibly incomplete.
// Entry points: save_capture_png, check_capture_size.

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/result.hpp"

namespace varlo {

// Whether the encoder takes a picture of that size: neither side 0, every
// row with its filter byte within the encoder's int, and exactly
// width x height x 4 bytes. The failure says which.
Status check_capture_size(std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes);

// The failure is the system's text of the create, write or close, or the
// size check's.
Status save_capture_png(const std::filesystem::path& file, std::uint32_t width, std::uint32_t height,
                        std::span<const std::uint8_t> pixels);

}  // namespace varlo
