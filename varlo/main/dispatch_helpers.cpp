#include "varlo/main/dispatch_helpers.hpp"

#include "common/version_tag.hpp"

namespace varlo {

std::string_view strip_sign_prefix(std::string_view text) {
    const std::size_t first = text.find_first_not_of("+-");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::optional<std::string> newer_version(const std::optional<std::string>& version) {
    if (!version || *version == version_tag) return std::nullopt;
    return version;
}

}  // namespace varlo
