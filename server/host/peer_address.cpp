/*
 * Turns a slot's peer address into text, and a socket address into the key that blocks are matched
 * by.
 */
#include "server/host/peer_address.hpp"

#include "net/udp_socket.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace varlo {

std::string peer_address_text(const NetServer& net, std::size_t slot) {
    if (!net.is_occupied(slot)) return {};
    return socket_address_text(net.connections[slot]->peer);
}

BlockKey address_block_key(const SocketAddress& address) {
    if (address.family == SocketAddress::Family::IPv4) {
        BlockedIpv4 key;
        // An IPv4 address fills just the first four bytes of ip; IPv6 uses the whole array.
        std::copy_n(address.ip.begin(), 4, key.ip.begin());
        return key;
    }
    return BlockedIpv6{address.ip};
}

}  // namespace varlo
