#pragma once

#include <sys/socket.h>

#include "net/udp_socket.hpp"

namespace varlo {

// Conversions between our exact address record and the system's; used only
// by the files that talk to the socket layer.
socklen_t to_native(const SocketAddress& address, sockaddr_storage& storage);
SocketAddress from_native(const sockaddr_storage& storage);
SocketAddress from_native(const sockaddr* address, socklen_t length);

}  // namespace varlo
