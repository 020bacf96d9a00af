#pragma once

// Comparing captured frames in the picture tests: the largest difference
// of one channel, how many colours a frame holds (a blank frame cannot
// pass as a reference), and keeping a frame as a PNG to look at when
// VARLO_LOOK_CAPTURES names a folder.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include <stb/stb_image_write.h>

#include "render/images.hpp"

namespace varlo::testing {

inline int largest_difference(const CapturedFrame& a, const CapturedFrame& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) largest = std::max(largest, std::abs(a.rgba[i] - b.rgba[i]));
    return largest;
}

inline std::size_t distinct_colours(const CapturedFrame& frame) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < frame.rgba.size(); i += 4) {
        colours.insert(std::uint32_t{frame.rgba[i]} << 16 | std::uint32_t{frame.rgba[i + 1]} << 8 | frame.rgba[i + 2]);
    }
    return colours.size();
}

inline void keep_capture(const CapturedFrame& frame, const std::string& name) {
    const char* folder = std::getenv("VARLO_LOOK_CAPTURES");
    if (folder == nullptr) return;
    const std::string path = std::string(folder) + "/" + name + ".png";
    stbi_write_png(path.c_str(), static_cast<int>(frame.width), static_cast<int>(frame.height), 4, frame.rgba.data(),
                   static_cast<int>(frame.width * 4));
}

}  // namespace varlo::testing
