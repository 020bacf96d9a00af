#include "net/query_socket.hpp"

namespace varlo {

namespace {

std::optional<UdpSocket> non_blocking(Result<UdpSocket> socket) {
    if (!socket || !socket->set_non_blocking()) return std::nullopt;
    return std::move(*socket);
}

}  // namespace

std::optional<UdpSocket> open_query_socket() {
    if (std::optional<UdpSocket> dual = non_blocking(UdpSocket::bind_dual_stack(0))) return dual;
    return non_blocking(UdpSocket::bind(SocketAddress::any(SocketAddress::Family::IPv4)));
}

}  // namespace varlo
