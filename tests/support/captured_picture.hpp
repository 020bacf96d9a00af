#pragma once

// A capture's PNG as the client tests read it: its size and RGBA pixels, a
// pixel's colour and brightness, and counts of the pixels of a rectangle
// that are bright or pass a test. Entry points: Picture, read_picture.

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include <stb/stb_image.h>

namespace varlo::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels{nullptr, &stbi_image_free};

    // Red, green and blue of the pixel.
    std::array<int, 3> at(int x, int y) const {
        const stbi_uc* p = pixels.get() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4;
        return {p[0], p[1], p[2]};
    }
    // The brightest channel of the pixel.
    int brightness(int x, int y) const {
        const std::array<int, 3> c = at(x, y);
        return std::max({c[0], c[1], c[2]});
    }
    // How many pixels of the rectangle are brighter than `level`.
    int bright_count(int x0, int y0, int x1, int y1, int level) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += brightness(x, y) > level ? 1 : 0;
        }
        return count;
    }
    // How many pixels of the rectangle pass `test` (given red, green, blue).
    int count_where(int x0, int y0, int x1, int y1, const std::function<bool(std::array<int, 3>)>& test) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) count += test(at(x, y)) ? 1 : 0;
        }
        return count;
    }
};

// Empty pixels when the file does not read as an image.
inline Picture read_picture(const std::filesystem::path& path) {
    Picture picture;
    int channels = 0;
    picture.pixels.reset(stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4));
    return picture;
}

}  // namespace varlo::test
