#pragma once

#include <expected>
#include <string>

namespace varlo {

// Operations that can fail return their value or a readable lower-case text.
template <typename T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> failure(std::string text) {
    return std::unexpected<std::string>(std::move(text));
}

}  // namespace varlo
