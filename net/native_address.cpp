#include "net/native_address.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace varlo {

socklen_t to_native(const SocketAddress& address, sockaddr_storage& storage) {
    std::memset(&storage, 0, sizeof storage);
    if (address.family == SocketAddress::Family::IPv4) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        std::memcpy(&v4.sin_addr, address.ip.data(), 4);
        return sizeof(sockaddr_in);
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    v6.sin6_flowinfo = htonl(address.flow_info);
    v6.sin6_scope_id = address.scope_id;
    std::memcpy(&v6.sin6_addr, address.ip.data(), 16);
    return sizeof(sockaddr_in6);
}

SocketAddress from_native(const sockaddr_storage& storage) {
    SocketAddress address;
    if (storage.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(storage);
        address.family = SocketAddress::Family::IPv6;
        address.port = ntohs(v6.sin6_port);
        address.flow_info = ntohl(v6.sin6_flowinfo);
        address.scope_id = v6.sin6_scope_id;
        std::memcpy(address.ip.data(), &v6.sin6_addr, 16);
    } else {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(storage);
        address.port = ntohs(v4.sin_port);
        std::memcpy(address.ip.data(), &v4.sin_addr, 4);
    }
    return address;
}

SocketAddress from_native(const sockaddr* address, socklen_t length) {
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    std::memcpy(&storage, address, std::min<std::size_t>(length, sizeof storage));
    return from_native(storage);
}

std::string socket_address_text(const SocketAddress& address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.family == SocketAddress::Family::IPv4) {
        inet_ntop(AF_INET, address.ip.data(), text.data(), text.size());
        return fmt::format("{}:{}", text.data(), address.port);
    }
    inet_ntop(AF_INET6, address.ip.data(), text.data(), text.size());
    return fmt::format("[{}]:{}", text.data(), address.port);
}

}  // namespace varlo
