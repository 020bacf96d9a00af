#include "server/host/host_sending.hpp"

#include <cstdint>
#include <span>

#include <fmt/format.h>

#include "net/connection.hpp"
#include "net/server_sending.hpp"

namespace varlo {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool fits(std::string_view message) { return message.size() <= max_reliable_message_size; }

}  // namespace

std::string over_long_message_line(std::string_view message, std::string_view receivers) {
    std::string_view word = message.substr(0, message.find_first_of(" \t\n"));
    return fmt::format("\"{}\" message of {} bytes not sent to {}: longer than a reliable message ({} bytes)", word,
                       message.size(), receivers, max_reliable_message_size);
}

std::optional<std::string> send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now) {
    if (!fits(message)) return over_long_message_line(message, fmt::format("client {}", slot));
    send_reliable(host.net, slot, bytes_of(message), now);
    return std::nullopt;
}

void send_host_message(Host& host, std::size_t slot, std::string_view message, Instant now,
                       std::vector<std::string>& log) {
    if (std::optional<std::string> line = send_host_message(host, slot, message, now)) log.push_back(std::move(*line));
}

std::vector<std::string> broadcast_host_message(Host& host, const GameTime& clock, std::string_view message,
                                                Instant now) {
    if (!fits(message)) return {over_long_message_line(message, "anyone")};
    std::vector<std::string> lines;
    if (std::optional<std::string> line = record_host_message(host.demo_recorder, clock, message)) {
        lines.push_back(std::move(*line));
    }
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        if (host.net.is_occupied(slot)) send_reliable(host.net, slot, bytes_of(message), now);
    }
    return lines;
}

}  // namespace varlo
