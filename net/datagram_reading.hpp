#pragma once

#include <cstddef>
#include <span>

#include "net/udp_socket.hpp"

namespace varlo {

// A poll reads at most this many times from its socket, so a flood of
// datagrams cannot keep it from its timers and its caller; what is left
// waits for the next poll.
inline constexpr std::size_t max_datagrams_per_poll = 256;

struct ReadingSummary {
    std::size_t handled = 0;  // datagrams given to the handler
    std::size_t skipped = 0;  // too-long datagrams and connection-reset reports
    bool capped = false;      // the limit ended the reading, not an empty socket
};

// Reads what is waiting on a non-blocking socket into `buffer` and hands each
// datagram with its source to `handle(datagram, from)`, which returns whether
// reading goes on. A datagram too long for the buffer has already been taken
// off the socket by the system; it is dropped and reading goes on, as after a
// connection-reset report. Any other read error ends the reading for this
// poll. Every read, skipped ones included, counts towards `limit`.
template <typename Handle>
ReadingSummary read_waiting_datagrams(const UdpSocket& socket, std::span<uint8_t> buffer, Handle&& handle,
                                      std::size_t limit = max_datagrams_per_poll) {
    ReadingSummary summary;
    for (std::size_t reads = 0;; ++reads) {
        if (reads == limit) {
            summary.capped = true;
            return summary;
        }
        Received received = socket.receive_from(buffer);
        if (!received) {
            const ReceiveFailure::Kind kind = received.error().kind;
            if (kind == ReceiveFailure::Kind::TooLong || kind == ReceiveFailure::Kind::ConnectionReset) {
                ++summary.skipped;
                continue;
            }
            return summary;
        }
        ++summary.handled;
        if (!handle(std::span<const uint8_t>(buffer.first(received->size)), received->from)) return summary;
    }
}

}  // namespace varlo
