#include "net/server_address.hpp"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_client.hpp"
#include "tests/net/scripted_server.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

const std::array<uint8_t, 16> ipv6_loopback = [] {
    std::array<uint8_t, 16> ip{};
    ip[15] = 1;
    return ip;
}();

TEST(ServerAddresses, TheDefaultPortIsAddedOnlyWithoutAnyColon) {
    EXPECT_EQ(with_default_port("example"), "example:27950");
    EXPECT_EQ(with_default_port("127.0.0.1"), "127.0.0.1:27950");
    EXPECT_EQ(with_default_port("example:1234"), "example:1234");
    EXPECT_EQ(with_default_port("[::1]:27950"), "[::1]:27950");
    EXPECT_EQ(with_default_port("::1"), "::1");
}

TEST(ServerAddresses, TheFirstIPv4AddressIsChosenElseTheFirst) {
    const SocketAddress v6a = SocketAddress::ipv6(ipv6_loopback, 1);
    const SocketAddress v6b = SocketAddress::ipv6(ipv6_loopback, 2);
    const SocketAddress v4a = SocketAddress::ipv4({127, 0, 0, 1}, 3);
    const SocketAddress v4b = SocketAddress::ipv4({127, 0, 0, 2}, 4);
    EXPECT_EQ(choose_server_address(std::vector{v6a, v4a, v4b}), v4a);
    EXPECT_EQ(choose_server_address(std::vector{v6b, v6a}), v6b);
    EXPECT_EQ(choose_server_address(std::vector<SocketAddress>{}), std::nullopt);
}

struct ResolveCase {
    const char* name;
    const char* text;
    std::optional<SocketAddress> expected;  // none: an error
};

void PrintTo(const ResolveCase& c, std::ostream* out) { *out << c.text; }

class ServerAddressResolution : public testing::TestWithParam<ResolveCase> {};

TEST_P(ServerAddressResolution, GivesTheAddressOrAnError) {
    Result<SocketAddress> resolved = resolve_server_address(GetParam().text);
    if (GetParam().expected) {
        ASSERT_TRUE(resolved.has_value()) << resolved.error();
        EXPECT_EQ(*resolved, *GetParam().expected);
    } else {
        ASSERT_FALSE(resolved.has_value());
        EXPECT_FALSE(resolved.error().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ServerAddressResolution,
    testing::Values(ResolveCase{"bare_ipv4", "127.0.0.1", SocketAddress::ipv4({127, 0, 0, 1}, 27950)},
                    ResolveCase{"ipv4_and_port", "127.0.0.1:1234", SocketAddress::ipv4({127, 0, 0, 1}, 1234)},
                    ResolveCase{"host_name_and_port", "localhost:1234", SocketAddress::ipv4({127, 0, 0, 1}, 1234)},
                    ResolveCase{"bare_host_name", "localhost", SocketAddress::ipv4({127, 0, 0, 1}, 27950)},
                    ResolveCase{"ipv6_in_brackets", "[::1]:27950", SocketAddress::ipv6(ipv6_loopback, 27950)},
                    ResolveCase{"bare_ipv6", "::1", std::nullopt},
                    ResolveCase{"ipv6_in_brackets_without_port", "[::1]", std::nullopt},
                    ResolveCase{"empty_port", "127.0.0.1:", std::nullopt},
                    ResolveCase{"port_out_of_range", "127.0.0.1:65536", std::nullopt},
                    ResolveCase{"port_not_a_number", "127.0.0.1:x1", std::nullopt},
                    ResolveCase{"name_in_brackets", "[localhost]:1234", std::nullopt}),
    [](const testing::TestParamInfo<ResolveCase>& item) { return std::string(item.param.name); });

TEST(ServerAddresses, OpeningPassesAResolutionErrorBack) {
    Result<NetClient> opened = NetClient::open("::1", "bob", version_tag, generate_keypair(), std::nullopt);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), resolve_server_address("::1").error());
}

TEST(ServerAddresses, AnIPv4ServerGetsASocketOnTheIPv4AnyAddress) {
    test::ScriptedServer server;
    Result<NetClient> opened = NetClient::open("localhost:" + std::to_string(server.address().port), "bob", version_tag,
                                               generate_keypair(), std::nullopt);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->server(), server.address());
    Result<SocketAddress> local = opened->socket().local_address();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->family, SocketAddress::Family::IPv4);
    EXPECT_EQ(local->ip, SocketAddress::any(SocketAddress::Family::IPv4).ip);
    EXPECT_NE(local->port, 0);
}

TEST(ServerAddresses, AnIPv6ServerGetsASocketOnTheIPv6AnyAddressAndIsReached) {
    Result<UdpSocket> server = UdpSocket::bind(SocketAddress::ipv6(ipv6_loopback, 0));
    if (!server) GTEST_SKIP() << "no IPv6 loopback here: " << server.error();
    ASSERT_TRUE(server->set_non_blocking().has_value());
    const uint16_t port = server->local_address()->port;
    Result<NetClient> opened =
        NetClient::open("[::1]:" + std::to_string(port), "bob", version_tag, generate_keypair(), std::nullopt);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->server(), SocketAddress::ipv6(ipv6_loopback, port));
    Result<SocketAddress> local = opened->socket().local_address();
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->family, SocketAddress::Family::IPv6);
    EXPECT_EQ(local->ip, SocketAddress::any(SocketAddress::Family::IPv6).ip);

    EXPECT_TRUE(opened->poll(Instant{} + 1s).empty());
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = test::receive_waiting(*server, buffer);
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)),
              getchallenge_packet());
}

}  // namespace
}  // namespace varlo

namespace varlo {
namespace {

TEST(SocketAddressText, ReadsLiteralsOnly) {
    EXPECT_EQ(parse_socket_address("192.0.2.1:27960"), SocketAddress::ipv4({192, 0, 2, 1}, 27960));
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    EXPECT_EQ(parse_socket_address("[::1]:27950"), SocketAddress::ipv6(loopback6, 27950));
    for (const char* text : {"localhost:27950", "192.0.2.1", "192.0.2.1:70000", "::1:5", "[::1]", "", "1.2.3:4",
                             " 192.0.2.1:1"}) {
        EXPECT_EQ(parse_socket_address(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace varlo
