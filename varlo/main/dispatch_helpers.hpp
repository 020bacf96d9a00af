#pragma once

// Small texts the game-command handlers share: a version text that is worth
// handing a demo over for. Entry point: newer_version. (A command word without
// its held-key sign is strip_sign_prefix of varlo/binds/binds.hpp.)

#include <optional>
#include <string>

namespace varlo {

// The version text back when it differs from this build's version tag;
// none for this build's own tag and for no text.
std::optional<std::string> newer_version(const std::optional<std::string>& version);

}  // namespace varlo
