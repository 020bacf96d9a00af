#pragma once

// Testing loss and lag for outgoing data packets (NetSimulator), and the
// seeds of its generator. Time is passed in; the wall clock only seeds.

#include <chrono>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/instant.hpp"
#include "net/udp_socket.hpp"

namespace varlo {

// One datagram held back until its due time.
struct HeldDatagram {
    std::vector<uint8_t> datagram;
    Instant due;
    SocketAddress destination;
};

// Testing loss and lag on outgoing data packets. It delays and thins out the
// stream but never reorders it. With everything at zero it is invisible.
struct NetSimulator {
    explicit NetSimulator(uint64_t rng_state) : rng(rng_state) {}

    std::deque<HeldDatagram> queue;  // in sending order; due times never decrease
    std::chrono::nanoseconds latency{0};
    std::chrono::nanoseconds jitter{0};
    uint64_t rng;  // xorshift64 state
    float loss = 0;

    // Throws the datagram away, sends it now, or holds it. Send errors are
    // ignored: the protocol's repetition covers a lost datagram.
    void send(const DatagramSender& socket, std::span<const uint8_t> datagram, const SocketAddress& destination,
              Instant now);

    // Sends every held datagram that is due, in order.
    void flush(const DatagramSender& socket, Instant now);
};

// The generator state of a client's simulator, from the wall clock's
// nanoseconds since 1970 (0 before that) and the server's port.
uint64_t client_simulator_seed(std::chrono::system_clock::time_point wall_now, uint16_t server_port);

// The generator state of the server's simulator, from the same wall-clock
// nanoseconds and the server's own bound port.
uint64_t server_simulator_seed(std::chrono::system_clock::time_point wall_now, uint16_t bound_port);

}  // namespace varlo
