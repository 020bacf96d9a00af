// The guard scripts/test puts around the suite: CTest runs in a network
// namespace of its own that holds only loopback, so a test pointed at
// another machine by mistake fails at once instead of reaching it. Proven
// from inside: loopback works on IPv4 and IPv6, while a datagram and a
// connection to an address outside loopback fail at once and the default
// backend's host name resolves to nothing. Outside the namespace (the
// suite run by hand) the case skips, and it never sends anything before it
// has seen that loopback is all there is.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/backend/backend_address.hpp"

namespace varlo::test {
namespace {

// A socket closed when the object goes.
struct Socket {
    explicit Socket(int family, int type) : fd(::socket(family, type | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd;
};

std::vector<std::string> interface_names() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (struct if_nameindex* entry = list; entry->if_index != 0; ++entry) names.emplace_back(entry->if_name);
        ::if_freenameindex(list);
    }
    return names;
}

sockaddr_in ipv4(const char* text, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

// The host of an address such as "https://host:port/path".
std::string host_of(std::string_view address) {
    address.remove_prefix(address.find("://") + 3);
    return std::string(address.substr(0, address.find_first_of(":/")));
}

// Sends a datagram to itself on the loopback address of the family and
// reads it back.
void expect_loopback_echo(int family, const char* text) {
    Socket socket(family, SOCK_DGRAM);
    ASSERT_GE(socket.fd, 0) << std::strerror(errno);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        *v4 = ipv4(text, 0);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, text, &v6->sin6_addr);
        length = sizeof *v6;
    }
    ASSERT_EQ(::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), length), 0)
        << text << ": " << std::strerror(errno);
    ASSERT_EQ(::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::sendto(socket.fd, "ping", 4, 0, reinterpret_cast<sockaddr*>(&address), length), 4)
        << text << ": " << std::strerror(errno);
    char got[8] = {};
    EXPECT_EQ(::recv(socket.fd, got, sizeof got, 0), 4) << text;
    EXPECT_EQ(std::string_view(got, 4), "ping") << text;
}

TEST(LoopbackOnlyNetwork, NothingLeavesTheMachine) {
    if (std::getenv("VARLO_LOOPBACK_ONLY") == nullptr) {
        GTEST_SKIP() << "not in the loopback-only network namespace that scripts/test runs the suite in";
    }
    ASSERT_EQ(interface_names(), std::vector<std::string>{"lo"}) << "the namespace holds loopback alone";

    expect_loopback_echo(AF_INET, "127.0.0.1");
    expect_loopback_echo(AF_INET6, "::1");

    // 192.0.2.0/24 is set aside for documentation: nobody answers there, and
    // without a route the kernel refuses at once.
    const sockaddr_in outside = ipv4("192.0.2.1", 443);
    const auto started = std::chrono::steady_clock::now();
    {
        Socket datagram(AF_INET, SOCK_DGRAM);
        ASSERT_GE(datagram.fd, 0);
        const ssize_t sent =
            ::sendto(datagram.fd, "x", 1, 0, reinterpret_cast<const sockaddr*>(&outside), sizeof outside);
        const int error = errno;
        EXPECT_EQ(sent, -1);
        EXPECT_EQ(error, ENETUNREACH) << std::strerror(error);
    }
    {
        Socket stream(AF_INET, SOCK_STREAM);
        ASSERT_GE(stream.fd, 0);
        const int connected = ::connect(stream.fd, reinterpret_cast<const sockaddr*>(&outside), sizeof outside);
        const int error = errno;
        EXPECT_EQ(connected, -1);
        EXPECT_EQ(error, ENETUNREACH) << std::strerror(error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "refused at once, not timed out";

    const std::string host = host_of(default_master_address);
    ASSERT_EQ(host, "backend.varlo.gg");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int looked_up = ::getaddrinfo(host.c_str(), "443", &hints, &found);
    if (found != nullptr) ::freeaddrinfo(found);
    EXPECT_NE(looked_up, 0) << host << " resolved";
}

}  // namespace
}  // namespace varlo::test
