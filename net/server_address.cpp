/*
 * Turns address text into socket addresses along two paths that share one splitter for host and
 * port. The resolving path adds the default port when the text has no colon, asks the system
 * resolver and picks one address from its list, IPv4 first. The parsing path takes literals only
 * and never looks up a name. Failures come back as a Result's error text or as an empty optional.
 */
#include "net/server_address.hpp"

#include <array>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <arpa/inet.h>
#include <netdb.h>

#include "common/decimal.hpp"
#include "net/native_address.hpp"

namespace varlo {
namespace {

struct HostAndPort {
    std::string host;
    uint16_t port = 0;
    bool bracketed = false;  // an IPv6 literal in brackets
};

Result<HostAndPort> split_host_and_port(std::string_view text) {
    HostAndPort split;
    std::string_view port_text;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return failure("an IPv6 address needs brackets and a port, like [::1]:27950");
        }
        // For "[::1]:27950" close is 4, so the host is the 3 characters from index 1 and the port
        // text starts at index 6.
        split.host = std::string(text.substr(1, close - 1));
        split.bracketed = true;
        port_text = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return failure("no port in that address");
        split.host = std::string(text.substr(0, colon));
        // The split was at the last colon, so "::1:27950" leaves "::1" here, where a last group
        // and a port can't be told apart.
        if (split.host.find(':') != std::string::npos) {
            return failure("an IPv6 address needs brackets and a port, like [::1]:27950");
        }
        port_text = text.substr(colon + 1);
    }
    std::optional<uint16_t> port = parse_unsigned<uint16_t>(port_text);
    if (!port) return failure("invalid port in that address");
    split.port = *port;
    return split;
}

struct AddrinfoRelease {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

}  // namespace

std::string with_default_port(std::string_view address) {
    if (address.find(':') != std::string_view::npos) return std::string(address);
    return fmt::format("{}:{}", address, default_server_port);
}

std::optional<SocketAddress> choose_server_address(std::span<const SocketAddress> addresses) {
    for (const SocketAddress& address : addresses) {
        if (address.family == SocketAddress::Family::IPv4) return address;
    }
    if (addresses.empty()) return std::nullopt;
    return addresses.front();
}

Result<std::vector<SocketAddress>> resolve_address_text(std::string_view text) {
    Result<HostAndPort> split = split_host_and_port(text);
    if (!split) return failure(split.error());
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    // One socket type, or the resolver would list an address once for each type.
    hints.ai_socktype = SOCK_DGRAM;
    // Brackets allow only a numeric IPv6 host, so no name lookup happens for them.
    hints.ai_family = split->bracketed ? AF_INET6 : AF_UNSPEC;
    hints.ai_flags = split->bracketed ? AI_NUMERICHOST : 0;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(split->host.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        // EAI_SYSTEM means the cause is in errno, which must be read before another call changes
        // it.
        const char* reason = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
        return failure(fmt::format("can't resolve that address: {}", reason));
    }
    // Owned only after success; from here each way out frees the list.
    std::unique_ptr<addrinfo, AddrinfoRelease> owned(found);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // With other families skipped, a successful result can still be empty, which
        // resolve_server_address turns into a failure.
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        SocketAddress address = from_native(entry->ai_addr, entry->ai_addrlen);
        // The lookup was given no service, so the port comes from the text.
        address.port = split->port;
        addresses.push_back(address);
    }
    return addresses;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    Result<HostAndPort> split = split_host_and_port(text);
    if (!split) return std::nullopt;
    if (split->bracketed) {
        std::array<uint8_t, 16> ip{};
        if (inet_pton(AF_INET6, split->host.c_str(), ip.data()) != 1) return std::nullopt;
        return SocketAddress::ipv6(ip, split->port);
    }
    std::array<uint8_t, 4> ip{};
    if (inet_pton(AF_INET, split->host.c_str(), ip.data()) != 1) return std::nullopt;
    return SocketAddress::ipv4(ip, split->port);
}

Result<SocketAddress> resolve_server_address(std::string_view address) {
    Result<std::vector<SocketAddress>> addresses = resolve_address_text(with_default_port(address));
    if (!addresses) return failure(addresses.error());
    std::optional<SocketAddress> chosen = choose_server_address(*addresses);
    if (!chosen) return failure("no address for that name");
    return *chosen;
}

}  // namespace varlo
