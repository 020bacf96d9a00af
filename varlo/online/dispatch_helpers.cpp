/*
 * Compares a version text with this build's tag and hands text to the online connection. Without a
 * version or a connection, both do nothing and report no failure.
 */
#include "varlo/online/dispatch_helpers.hpp"

#include <cstdint>
#include <span>

#include "common/version_tag.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

std::optional<std::string> newer_version(const std::optional<std::string>& version) {
    if (!version || *version == version_tag) return std::nullopt;
    return version;
}

void send_server_text(ClientApp& app, std::string_view text) {
    NetClient* client = online_client(app.server_view);
    if (client == nullptr) return;
    // The span covers size() bytes exactly, so no terminating zero is sent.
    client->send_reliable(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), app.frame_start);
}

}  // namespace varlo
