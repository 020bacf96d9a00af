/*
 * Compares version texts for equality only, so an older version also comes back.
 */
#include "varlo/main/dispatch_helpers.hpp"

#include "common/version_tag.hpp"

namespace varlo {

std::optional<std::string> newer_version(const std::optional<std::string>& version) {
    if (!version || *version == version_tag) return std::nullopt;
    return version;
}

}  // namespace varlo
