#pragma once

// A slot's peer address as text and as a vote-kick block key. Entry points:
// peer_address_text, address_block_key. Pure.

#include <cstddef>
#include <optional>
#include <string>

#include "net/net_server.hpp"
#include "net/udp_socket.hpp"
#include "server/host/vote_state.hpp"

namespace varlo {


// The text of the slot's peer address; empty for a free slot.
std::string peer_address_text(const NetServer& net, std::size_t slot);

// The address without its port, as vote-kick blocks match it.
BlockKey address_block_key(const SocketAddress& address);

}  // namespace varlo
