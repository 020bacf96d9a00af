#include "net/net_simulator.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "platform/instant.hpp"
#include "common/xorshift64.hpp"

namespace varlo {
namespace {

using std::chrono::nanoseconds;

constexpr double largest_draw = 4294967295.0;

nanoseconds random_extra_delay(nanoseconds jitter, uint32_t draw) {
    if (jitter <= nanoseconds(0)) return nanoseconds(0);
    const double jitter_seconds = static_cast<double>(jitter.count()) / 1e9;
    const double extra_seconds = jitter_seconds * (static_cast<double>(draw) / largest_draw);
    // rint rounds to the nearest, ties to even, in the default rounding mode.
    return nanoseconds(saturating_cast<int64_t>(std::rint(extra_seconds * 1e9)));
}

nanoseconds saturating_sum(nanoseconds a, nanoseconds b) {
    if (b > nanoseconds::max() - a) return nanoseconds::max();
    return a + b;
}

// Nanoseconds since 1970, reduced modulo 2^64; 0 for a clock before 1970.
uint64_t wall_nanoseconds(std::chrono::system_clock::time_point wall_now) {
    const auto since_epoch = wall_now.time_since_epoch();
    if (since_epoch.count() < 0) return 0;
    return static_cast<uint64_t>(std::chrono::duration_cast<nanoseconds>(since_epoch).count());
}

}  // namespace

void NetSimulator::send(const DatagramSender& socket, std::span<const uint8_t> datagram,
                        const SocketAddress& destination, Instant now) {
    if (loss > 0) {
        const float roll = static_cast<float>(xorshift64_draw(rng)) * 0x1p-32f;
        if (roll < loss) return;
    }
    const nanoseconds extra = random_extra_delay(jitter, xorshift64_draw(rng));
    const nanoseconds delay = saturating_sum(latency < nanoseconds(0) ? nanoseconds(0) : latency, extra);
    if (delay == nanoseconds(0) && queue.empty()) {
        (void)socket.send_to(destination, datagram);
        return;
    }
    Instant due = saturating_later(now, delay);
    if (!queue.empty() && queue.back().due > due) due = queue.back().due;
    queue.push_back({std::vector<uint8_t>(datagram.begin(), datagram.end()), due, destination});
}

void NetSimulator::flush(const DatagramSender& socket, Instant now) {
    while (!queue.empty() && queue.front().due <= now) {
        (void)socket.send_to(queue.front().destination, queue.front().datagram);
        queue.pop_front();
    }
}

uint64_t client_simulator_seed(std::chrono::system_clock::time_point wall_now, uint16_t server_port) {
    const uint64_t nanos = wall_nanoseconds(wall_now);
    const uint64_t port_mix = static_cast<uint64_t>((server_port ^ 0x5EEDu) & 0xFFFFu) << 17;
    return (nanos ^ port_mix) + 1;
}

uint64_t server_simulator_seed(std::chrono::system_clock::time_point wall_now, uint16_t bound_port) {
    return 0x1'F49C'0001ull ^ (static_cast<uint64_t>(bound_port) << 17) ^ wall_nanoseconds(wall_now);
}

}  // namespace varlo
