#include "tests/net/loopback.hpp"

namespace varlo::test {

UdpSocket bound_loopback_socket() {
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    if (!socket) {
        ADD_FAILURE() << "bind: " << socket.error();
        std::abort();
    }
    Status non_blocking = socket->set_non_blocking();
    if (!non_blocking) {
        ADD_FAILURE() << "non-blocking: " << non_blocking.error();
        std::abort();
    }
    return std::move(*socket);
}

Received receive_waiting(const UdpSocket& socket, std::span<uint8_t> buffer) {
    Received received = socket.receive_from(buffer);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (received || received.error().kind != ReceiveFailure::Kind::WouldBlock) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        received = socket.receive_from(buffer);
    }
    return received;
}

}  // namespace varlo::test
