// The server's connectionless handling: a run of datagrams from a few
// loopback addresses (each a sender byte and a length-prefixed text, byte 0
// put in front), at a clock that moves by fuzzed steps, with a poll now and
// then so that stale challenges go. The tables must stay within their
// limits and no request may get an answer larger than itself.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.hpp"
#include "fuzz/loopback_sockets.hpp"
#include "net/server_handshake.hpp"

using namespace varlo;

namespace {

constexpr std::size_t sender_count = 3;

const std::array<UdpSocket, sender_count>& senders() {
    static const std::array<UdpSocket, sender_count> sockets{fuzz::loopback_socket(), fuzz::loopback_socket(),
                                                             fuzz::loopback_socket()};
    return sockets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    NetServer net = fuzz::loopback_server(2);
    net.info = "\\hostname\\fuzz\\mapname\\square";
    Instant now = Instant{} + std::chrono::hours(1);
    std::vector<ServerEvent> events;
    for (const UdpSocket& sender : senders()) (void)fuzz::waiting_datagrams(sender);
    while (!input.empty()) {
        const uint8_t op = input.u8();
        now += std::chrono::milliseconds((op >> 4) * 200);
        const UdpSocket& sender = senders()[(op & 3) % sender_count];
        if (op & 4) {
            (void)poll_server_socket(net, now);
            continue;
        }
        const std::vector<uint8_t> datagram = connectionless_packet(input.sized_text(true));
        handle_connectionless_datagram(net, datagram, fuzz::address_of(sender), now, events);
        fuzz::check(net.pending_challenges.size() <= max_pending_challenges, "too many pending challenges");
        for (const std::vector<uint8_t>& answer : fuzz::waiting_datagrams(sender)) {
            fuzz::check(answer.size() <= datagram.size(), "an answer larger than its request");
        }
    }
    std::size_t occupied = 0;
    for (std::size_t slot = 0; slot < net.slot_count(); ++slot) occupied += net.is_occupied(slot) ? 1u : 0u;
    std::size_t connected = 0;
    for (const ServerEvent& event : events) connected += std::holds_alternative<ServerEvent::Connected>(event.value);
    fuzz::check(occupied <= connected, "an occupied slot nobody connected to");
    return 0;
}
