#pragma once

#include <string_view>

namespace varlo {

// The build's version and the revision of its network protocol; peers only
// talk when their tags are equal.
inline constexpr std::string_view build_version = "0.0.4";
inline constexpr int protocol_revision = 17;

// The text that names a build to its peers: the version, "-p", the revision.
inline constexpr std::string_view version_tag = "0.0.4-p17";

}  // namespace varlo
