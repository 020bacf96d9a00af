#pragma once

// The server end of a benchmark's host: a NetServer on a loopback port that
// sends as the dedicated server does (from the socket's own thread), every
// slot holding a connection, numbered from 1, to one peer that sinks what
// it is sent. Entry point: loopback_net_server.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/version_tag.hpp"
#include "net/connection.hpp"
#include "net/net_server.hpp"
#include "net/udp_socket.hpp"
#include "platform/instant.hpp"

namespace varlo::bench {

inline NetServer loopback_net_server(std::size_t slots, const SocketAddress& peer, Instant now) {
    UdpSocket socket = *UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    (void)socket.send_from_own_thread();
    const std::uint16_t port = socket.local_address()->port;
    NetServer net = *create_net_server(std::move(socket), slots, std::string(version_tag), port);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        net.connections[slot] =
            new_connection(ConnectionSide::Server, static_cast<std::uint32_t>(slot + 1), peer, SessionKeys{}, now);
    }
    return net;
}

}  // namespace varlo::bench
