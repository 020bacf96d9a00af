#pragma once

// Server address texts: the default port, the lookup through the system's
// resolver and the choice of address a client connects to.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "net/udp_socket.hpp"

namespace varlo {

inline constexpr uint16_t default_server_port = 27950;

// The text with ":27950" appended when it holds no colon anywhere; any colon
// means the port is already given (an IPv6 address needs brackets and a port).
std::string with_default_port(std::string_view address);

// The first IPv4 address of a lookup's result, else its first address.
std::optional<SocketAddress> choose_server_address(std::span<const SocketAddress> addresses);

// Every address of "host:port" or "[IPv6 literal]:port": a literal address or
// a lookup through the system resolver, which may block.
Result<std::vector<SocketAddress>> resolve_address_text(std::string_view text);

// A socket address in its standard text form, "1.2.3.4:27950" or
// "[::1]:27950", with no lookup of names; none for anything else.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// The server address a client connects to: the default port added, the text
// resolved, an IPv4 address preferred.
Result<SocketAddress> resolve_server_address(std::string_view address);

}  // namespace varlo
