#include <numeric>

#include "net/connection.hpp"

namespace varlo {

std::size_t window_bytes(const Connection& connection) {
    std::size_t total = 0;
    for (const ReliableMessage& message : connection.in_flight) {
        total += reliable_message_overhead + message.bytes.size();
    }
    return total;
}

std::size_t pending_bytes(const Connection& connection) {
    return std::accumulate(connection.pending.begin(), connection.pending.end(), std::size_t{0},
                           [](std::size_t sum, const std::vector<uint8_t>& message) { return sum + message.size(); });
}

bool queue_reliable(Connection& connection, std::span<const uint8_t> message) {
    if (message.size() > max_reliable_message_size) return false;
    if (pending_bytes(connection) + message.size() > max_pending_bytes) return false;
    connection.pending.emplace_back(message.begin(), message.end());
    fill_reliable_window(connection);
    return true;
}

void fill_reliable_window(Connection& connection) {
    std::size_t used = window_bytes(connection);
    while (!connection.pending.empty() && connection.in_flight.size() < max_messages_in_flight) {
        std::size_t length = connection.pending.front().size();
        // A message that does not fit holds back the ones behind it.
        if (used + length > max_reliable_message_size) break;
        connection.in_flight.push_back({connection.next_reliable_id, std::move(connection.pending.front())});
        connection.pending.pop_front();
        connection.next_reliable_id += 1;
        used += reliable_message_overhead + length;
    }
}

}  // namespace varlo
