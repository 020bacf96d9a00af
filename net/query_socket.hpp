#pragma once

// The client's one socket for asking servers about themselves: bound to any
// local address on a port the system picks, non-blocking, dual-stack where
// the system allows it so that IPv6 servers are asked too, its datagrams
// given to the system on a thread of its own so that a frame asking
// thousands of servers only hands them over. Entry point: open_query_socket.

#include <optional>

#include "net/udp_socket.hpp"

namespace varlo {

// "[::]:0" with IPv4 taken as mapped addresses; "0.0.0.0:0" when the system
// has no IPv6. None when neither can be bound or made non-blocking: the
// client then runs without server queries, silently.
std::optional<UdpSocket> open_query_socket();

}  // namespace varlo
