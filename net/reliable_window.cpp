#include "net/connection.hpp"

namespace varlo {

bool queue_reliable(Connection& connection, std::span<const uint8_t> message) {
    if (message.size() > max_reliable_message_size) return false;
    if (pending_bytes(connection) + message.size() > max_pending_bytes) return false;
    connection.pending.push_back(message);
    fill_reliable_window(connection);
    return true;
}

void fill_reliable_window(Connection& connection) {
    std::size_t used = window_bytes(connection);
    while (!connection.pending.empty() && connection.in_flight.size() < max_messages_in_flight) {
        std::size_t length = connection.pending.front().size();
        // A message that does not fit holds back the ones behind it.
        if (used + length > max_reliable_message_size) break;
        connection.in_flight.push_back({connection.next_reliable_id, connection.pending.pop_front()});
        connection.next_reliable_id += 1;
        used += reliable_message_overhead + length;
    }
}

}  // namespace varlo
