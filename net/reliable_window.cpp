/*
 * Puts a connection's outgoing reliable messages in its pending queue, once they pass the size
 * limits, and moves them oldest first into the in-flight window as far as that has room.
 */
#include <utility>

#include "net/connection.hpp"

namespace varlo {
namespace {

bool within_queueing_limits(const Connection& connection, std::size_t length) {
    return length <= max_reliable_message_size && pending_bytes(connection) + length <= max_pending_bytes;
}

}  // namespace

bool queue_reliable(Connection& connection, std::span<const uint8_t> message) {
    // The limits first: a refused message is not copied.
    if (!within_queueing_limits(connection, message.size())) return false;
    return queue_reliable(connection, SharedBytes(message));
}

bool queue_reliable(Connection& connection, SharedBytes message) {
    if (!within_queueing_limits(connection, message.size())) return false;
    connection.pending.push_back(std::move(message));
    fill_reliable_window(connection);
    return true;
}

void fill_reliable_window(Connection& connection) {
    std::size_t used = window_bytes(connection);
    while (!connection.pending.empty() && connection.in_flight.size() < max_messages_in_flight) {
        // The message's own overhead is not counted in the test below: with used at 0 a message of
        // the full size still fits, and with used above 0 it waits.
        std::size_t length = connection.pending.front().size();
        // A message that does not fit holds back the ones behind it.
        if (used + length > max_reliable_message_size) break;
        // The id is given on leaving the queue, so ids follow the queueing order.
        connection.in_flight.push_back({connection.next_reliable_id, connection.pending.pop_front()});
        connection.next_reliable_id += 1;
        used += reliable_message_overhead + length;
    }
}

}  // namespace varlo
