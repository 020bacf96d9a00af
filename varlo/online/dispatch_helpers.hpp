#pragma once

// Small pieces the game-command handlers share: a version text that is worth
// handing a demo over for, and a reliable text to the server the player is
// on. Entry points: newer_version, send_server_text. (A command word without
// its held-key sign is strip_sign_prefix of varlo/binds/binds.hpp.)

#include <optional>
#include <string>
#include <string_view>

namespace varlo {

// The version text back when it differs from this build's version tag;
// none for this build's own tag and for no text.
std::optional<std::string> newer_version(const std::optional<std::string>& version);

struct ClientApp;

// Sent reliably, now, when the source is an online connection; else nothing.
void send_server_text(ClientApp& app, std::string_view text);

}  // namespace varlo
