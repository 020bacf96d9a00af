#include "server/host/status.hpp"

#include <fmt/format.h>

namespace varlo {

std::optional<std::string> status_client_line(const Host& host, const GameState& game, std::size_t slot,
                                              std::uint64_t now_us) {
    if (slot >= host.slot_count() || !host.clients[slot].name) return std::nullopt;
    std::string sign_in = host.clients[slot].sign_in ? fmt::format("steam id {}", *host.clients[slot].sign_in) : "not signed in";
    if (host.clients[slot].spectator.mode != SpectatorMode::none) sign_in += ", spectating";

    std::optional<std::uint64_t> ping = srtt_ms(host.net, slot);
    std::string ping_text = ping ? fmt::format("{} ms", *ping) : "-";

    std::string sees = "-";
    const Player* record = player(game, slot);
    if (record && record->view_time) {
        std::uint64_t behind_us = now_us > *record->view_time ? now_us - *record->view_time : 0;
        sees = fmt::format("{} ms", behind_us / 1000u);
    }

    std::uint32_t lost = host.net.is_occupied(slot) ? host.net.connections[slot]->lost : 0;
    return fmt::format("  client {}: {} ({})  ping {}  sees {} in the past  packets lost from them {}", slot,
                       *host.clients[slot].name, sign_in, ping_text, sees, lost);
}

std::optional<std::string> StatusClientLines::next() {
    while (slot_ < host_.slot_count()) {
        std::size_t slot = slot_++;
        if (std::optional<std::string> line = status_client_line(host_, game_, slot, now_us_)) return line;
    }
    return std::nullopt;
}

}  // namespace varlo
