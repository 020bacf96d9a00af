#pragma once

// Small texts the game-command handlers share: a command word without its
// held-key sign, and a version text that is worth handing a demo over for.
// Entry points: strip_sign_prefix, newer_version.

#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// The text without every '+' and '-' it starts with: "+-+god" gives "god".
std::string_view strip_sign_prefix(std::string_view text);

// The version text back when it differs from this build's version tag;
// none for this build's own tag and for no text.
std::optional<std::string> newer_version(const std::optional<std::string>& version);

}  // namespace varlo
