#include "net/query_socket.hpp"

namespace varlo {

namespace {

std::optional<UdpSocket> ready(Result<UdpSocket> socket) {
    if (!socket || !socket->set_non_blocking()) return std::nullopt;
    // The system's work for each datagram, not the calls, is what a list of
    // thousands costs: handed to the socket's own thread, it stays out of
    // the frame. Without that thread the sends stay on the caller.
    (void)socket->send_from_own_thread();
    return std::move(*socket);
}

}  // namespace

std::optional<UdpSocket> open_query_socket() {
    if (std::optional<UdpSocket> dual = ready(UdpSocket::bind_dual_stack(0))) return dual;
    return ready(UdpSocket::bind(SocketAddress::any(SocketAddress::Family::IPv4)));
}

}  // namespace varlo
