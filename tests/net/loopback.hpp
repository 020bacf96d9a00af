#pragma once

// Sockets on 127.0.0.1 for the net tests, and a receive that gives the
// system a bounded while to deliver.

#include <chrono>
#include <cstdlib>
#include <span>
#include <thread>

#include <gtest/gtest.h>

#include "net/udp_socket.hpp"

namespace varlo::test {

// A non-blocking socket on 127.0.0.1 with a port the system chooses.
UdpSocket bound_loopback_socket();

// The next datagram, or failure, allowing the system a moment to deliver a
// datagram just sent; loopback delivery is normally immediate.
Received receive_waiting(const UdpSocket& socket, std::span<uint8_t> buffer);

}  // namespace varlo::test
