#include "net/query_socket.hpp"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "net/server_query.hpp"
#include "tests/net/loopback.hpp"

namespace varlo {
namespace {

using test::bound_loopback_socket;
using test::receive_waiting;

std::array<uint8_t, 16> ipv6_loopback() {
    std::array<uint8_t, 16> ip{};
    ip[15] = 1;
    return ip;
}

TEST(MappedAddresses, TurnIpv4IntoIpv6AndBack) {
    const SocketAddress v4 = SocketAddress::ipv4({192, 0, 2, 7}, 27960);
    const SocketAddress mapped = mapped_to_ipv6(v4);
    EXPECT_EQ(mapped.family, SocketAddress::Family::IPv6);
    EXPECT_EQ(mapped.ip, (std::array<uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 7}));
    EXPECT_EQ(mapped.port, 27960);
    EXPECT_EQ(unmapped_from_ipv6(mapped), v4);
    const SocketAddress v6 = SocketAddress::ipv6(ipv6_loopback(), 5);
    EXPECT_EQ(mapped_to_ipv6(v6), v6);
    EXPECT_EQ(unmapped_from_ipv6(v6), v6);
}

// The query socket reaches IPv4 servers (through mapped addresses) and IPv6
// servers alike, and reports each reply's sender as the address the query
// went to, so the browser finds the entry it made.
TEST(QuerySocket, AsksIpv4AndIpv6ServersFromOneSocket) {
    std::optional<UdpSocket> query = open_query_socket();
    ASSERT_TRUE(query.has_value());
    ASSERT_EQ(query->local_address()->family, SocketAddress::Family::IPv6);
    const std::vector<uint8_t> packet = getinfo_packet(1);
    std::array<uint8_t, max_datagram_size> buffer;

    UdpSocket v4_server = bound_loopback_socket();
    const SocketAddress v4_address = *v4_server.local_address();
    ASSERT_TRUE(query->send_to(v4_address, packet).has_value());
    Received at_v4 = receive_waiting(v4_server, buffer);
    ASSERT_TRUE(at_v4.has_value()) << at_v4.error().text;
    ASSERT_TRUE(v4_server.send_to(at_v4->from, packet).has_value());
    Received reply = receive_waiting(*query, buffer);
    ASSERT_TRUE(reply.has_value()) << reply.error().text;
    EXPECT_EQ(reply->from, v4_address);

    Result<UdpSocket> v6_server = UdpSocket::bind(SocketAddress::ipv6(ipv6_loopback(), 0));
    if (!v6_server) GTEST_SKIP() << "no IPv6 loopback here: " << v6_server.error();
    const SocketAddress v6_address = *v6_server->local_address();
    ASSERT_TRUE(query->send_to(v6_address, packet).has_value());
    Received at_v6 = receive_waiting(*v6_server, buffer);
    ASSERT_TRUE(at_v6.has_value()) << at_v6.error().text;
    EXPECT_EQ(at_v6->size, packet.size());
}

TEST(QuerySocket, DoesNotWaitWhenNothingCame) {
    std::optional<UdpSocket> query = open_query_socket();
    ASSERT_TRUE(query.has_value());
    std::array<uint8_t, 64> buffer;
    Received nothing = query->receive_from(buffer);
    ASSERT_FALSE(nothing.has_value());
    EXPECT_EQ(nothing.error().kind, ReceiveFailure::Kind::WouldBlock);
}

}  // namespace
}  // namespace varlo
