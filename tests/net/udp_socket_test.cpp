#include "net/udp_socket.hpp"

#include <array>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "tests/net/loopback.hpp"

namespace varlo {
namespace {

using test::bound_loopback_socket;
using test::receive_waiting;

TEST(SocketAddresses, CompareEveryPart) {
    SocketAddress a = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
    EXPECT_EQ(a, SocketAddress::ipv4({127, 0, 0, 1}, 27950));
    EXPECT_NE(a, SocketAddress::ipv4({127, 0, 0, 1}, 27951));
    EXPECT_NE(a, SocketAddress::ipv4({127, 0, 0, 2}, 27950));
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    SocketAddress b = SocketAddress::ipv6(loopback6, 27950);
    EXPECT_NE(a, b);
    EXPECT_EQ(b, SocketAddress::ipv6(loopback6, 27950));
    EXPECT_NE(b, SocketAddress::ipv6(loopback6, 27950, 5, 0));
    EXPECT_NE(b, SocketAddress::ipv6(loopback6, 27950, 0, 2));
}

TEST(SocketAddresses, KeyHashMapsExactly) {
    std::unordered_map<SocketAddress, int, SocketAddressHash> map;
    map[SocketAddress::ipv4({127, 0, 0, 1}, 27950)] = 1;
    map[SocketAddress::ipv4({127, 0, 0, 1}, 27951)] = 2;
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    map[SocketAddress::ipv6(loopback6, 27950)] = 3;
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(SocketAddress::ipv4({127, 0, 0, 1}, 27950)), 1);
    EXPECT_EQ(map.at(SocketAddress::ipv6(loopback6, 27950)), 3);
    EXPECT_FALSE(map.contains(SocketAddress::ipv6(loopback6, 27950, 0, 2)));
    EXPECT_EQ(SocketAddressHash{}(SocketAddress::ipv4({10, 0, 0, 1}, 5)),
              SocketAddressHash{}(SocketAddress::ipv4({10, 0, 0, 1}, 5)));
}

TEST(UdpSockets, BindToAPortTheSystemChooses) {
    UdpSocket socket = bound_loopback_socket();
    Result<SocketAddress> local = socket.local_address();
    ASSERT_TRUE(local.has_value()) << local.error();
    EXPECT_EQ(local->family, SocketAddress::Family::IPv4);
    EXPECT_EQ(local->ip, SocketAddress::ipv4({127, 0, 0, 1}, 0).ip);
    EXPECT_NE(local->port, 0);
}

TEST(UdpSockets, DeliverADatagramWithItsExactSource) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    std::vector<uint8_t> sent = getchallenge_packet();
    ASSERT_TRUE(a.send_to(*b.local_address(), sent).has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = receive_waiting(b, buffer);
    ASSERT_TRUE(received.has_value()) << received.error().text;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)),
              sent);
    EXPECT_EQ(received->from, *a.local_address());
}

std::vector<uint8_t> next_datagram(const UdpSocket& socket) {
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = receive_waiting(socket, buffer);
    if (!received) {
        ADD_FAILURE() << received.error().text;
        return {};
    }
    return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)};
}

TEST(UdpSockets, HeldSendsWaitThenLeaveInOrderPastARefusedOne) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    UdpSocket c = bound_loopback_socket();
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    // An IPv4 socket cannot send to an IPv6 address.
    const SocketAddress unreachable = SocketAddress::ipv6(loopback6, b.local_address()->port);
    const Status lone_refusal = a.send_to(unreachable, std::vector<uint8_t>{9});
    ASSERT_FALSE(lone_refusal.has_value());

    a.hold_sends();
    EXPECT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{1}).has_value());
    EXPECT_TRUE(a.send_to(*c.local_address(), std::vector<uint8_t>{2, 2}).has_value());
    EXPECT_TRUE(a.send_to(unreachable, std::vector<uint8_t>{3}).has_value());
    EXPECT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{}).has_value());
    EXPECT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(1200, 4)).has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    // Loopback delivers as it sends, so anything sent would be waiting.
    ASSERT_FALSE(b.receive_from(buffer).has_value());
    ASSERT_FALSE(c.receive_from(buffer).has_value());

    const Status held = a.send_held();
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error(), lone_refusal.error());
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{1});
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{});
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>(1200, 4));
    EXPECT_EQ(next_datagram(c), (std::vector<uint8_t>{2, 2}));

    // Released: a send leaves at once, and nothing held is sent twice.
    ASSERT_TRUE(a.send_to(*c.local_address(), std::vector<uint8_t>{5}).has_value());
    EXPECT_EQ(next_datagram(c), std::vector<uint8_t>{5});
    EXPECT_TRUE(a.send_held().has_value());
    EXPECT_FALSE(b.receive_from(buffer).has_value());
    EXPECT_FALSE(c.receive_from(buffer).has_value());
}

TEST(UdpSockets, HeldSendsOfAScopeLeaveAtItsEnd) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    std::array<uint8_t, max_datagram_size> buffer;
    {
        const HeldSends held{a};
        for (uint8_t i = 0; i < 100; ++i) ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{i}));
        ASSERT_FALSE(b.receive_from(buffer).has_value());
    }
    for (uint8_t i = 0; i < 100; ++i) ASSERT_EQ(next_datagram(b), std::vector<uint8_t>{i});
}

TEST(UdpSockets, ReportWouldBlockWhenNothingWaits) {
    UdpSocket socket = bound_loopback_socket();
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = socket.receive_from(buffer);
    ASSERT_FALSE(received.has_value());
    EXPECT_EQ(received.error().kind, ReceiveFailure::Kind::WouldBlock);
}

TEST(UdpSockets, DeliverAnEmptyDatagramAsSizeZero) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{}).has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = receive_waiting(b, buffer);
    ASSERT_TRUE(received.has_value()) << received.error().text;
    EXPECT_EQ(received->size, 0u);
}

TEST(UdpSockets, ReportADatagramTooLongForTheBufferAndReadOnAfterIt) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(3000, 7)).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(max_datagram_size, 9)).has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    Received too_long = receive_waiting(b, buffer);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().kind, ReceiveFailure::Kind::TooLong);
    Received next = receive_waiting(b, buffer);
    ASSERT_TRUE(next.has_value()) << next.error().text;
    EXPECT_EQ(next->size, max_datagram_size);
    EXPECT_EQ(buffer[0], 9);
}


// Datagrams are taken from the system a batch at a time; those past a batch,
// and those taken but not yet given out when the socket moves, still come in
// order with their own sources.
TEST(UdpSockets, DeliverMoreDatagramsThanOneBatchInOrderWithTheirSources) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket c = bound_loopback_socket();
    UdpSocket first = bound_loopback_socket();
    const std::size_t count = 3 * UdpSocket::receive_batch_size + 5;
    for (std::size_t i = 0; i < count; ++i) {
        const UdpSocket& from = i % 3 == 0 ? c : a;
        ASSERT_TRUE(from.send_to(*first.local_address(), std::vector<uint8_t>(1 + i % 7, static_cast<uint8_t>(i)))
                        .has_value());
    }
    std::array<uint8_t, max_datagram_size> buffer;
    Received early = receive_waiting(first, buffer);
    ASSERT_TRUE(early.has_value()) << early.error().text;
    EXPECT_EQ(early->size, 1u);
    EXPECT_EQ(early->from, *c.local_address());
    UdpSocket b = std::move(first);
    for (std::size_t i = 1; i < count; ++i) {
        Received received = receive_waiting(b, buffer);
        ASSERT_TRUE(received.has_value()) << i << ": " << received.error().text;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)),
                  std::vector<uint8_t>(1 + i % 7, static_cast<uint8_t>(i)))
            << i;
        EXPECT_EQ(received->from, i % 3 == 0 ? *c.local_address() : *a.local_address()) << i;
    }
    Received none = b.receive_from(buffer);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, ReceiveFailure::Kind::WouldBlock);
}

// A datagram taken for a larger buffer than the next caller's does not fit
// that caller and is dropped, as the system drops it; the rest still come.
TEST(UdpSockets, ReportATakenDatagramTooLongForASmallerBuffer) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{1}).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(100, 2)).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(10, 3)).has_value());
    std::array<uint8_t, max_datagram_size> large;
    std::array<uint8_t, 16> small;
    Received one = receive_waiting(b, large);
    ASSERT_TRUE(one.has_value()) << one.error().text;
    EXPECT_EQ(one->size, 1u);
    // Whether the others came in the same batch or not, the 100 bytes do
    // not fit the small buffer.
    Received too_long = receive_waiting(b, small);
    ASSERT_FALSE(too_long.has_value());
    EXPECT_EQ(too_long.error().kind, ReceiveFailure::Kind::TooLong);
    Received last = receive_waiting(b, small);
    ASSERT_TRUE(last.has_value()) << last.error().text;
    EXPECT_EQ(last->size, 10u);
    EXPECT_EQ(small[0], 3);
}


// The socket's own receive thread hands over what a caller-side receive
// gives: every datagram in order with its source, an empty one, a longer
// one reported as too long (reading goes on after it), and would-block once
// nothing more waits. A moved socket keeps its thread.
TEST(UdpSockets, ReceivesFromTheSocketsOwnThreadInOrderWithTheirSources) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket c = bound_loopback_socket();
    UdpSocket first = bound_loopback_socket();
    ASSERT_TRUE(first.receive_on_own_thread(max_datagram_size).has_value());
    UdpSocket b = std::move(first);
    const SocketAddress to = *b.local_address();
    std::vector<std::pair<const UdpSocket*, std::vector<uint8_t>>> sent;
    for (std::size_t i = 0; i < 200; ++i) {
        const UdpSocket& from = i % 3 == 0 ? c : a;
        std::vector<uint8_t> bytes(i % 5 == 4 ? 0 : 1 + i % 7, static_cast<uint8_t>(i));
        if (i == 50) bytes.assign(max_datagram_size, 50);
        if (i == 99) bytes.assign(max_datagram_size + 1, 99);
        ASSERT_TRUE(from.send_to(to, bytes).has_value());
        sent.emplace_back(&from, std::move(bytes));
    }
    std::array<uint8_t, max_datagram_size> buffer;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        Received received = receive_waiting(b, buffer);
        if (i == 99) {
            ASSERT_FALSE(received.has_value());
            EXPECT_EQ(received.error().kind, ReceiveFailure::Kind::TooLong);
            continue;
        }
        ASSERT_TRUE(received.has_value()) << i << ": " << received.error().text;
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(received->size)),
                  sent[i].second)
            << i;
        EXPECT_EQ(received->from, *sent[i].first->local_address()) << i;
    }
    Received none = b.receive_from(buffer);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind, ReceiveFailure::Kind::WouldBlock);
}

// A dual-stack socket's thread reports an IPv4 peer as the plain IPv4
// address that replies are sent to.
TEST(UdpSockets, ADualStackSocketsReceiveThreadReportsPlainIpv4Sources) {
    Result<UdpSocket> dual = UdpSocket::bind_dual_stack(0);
    ASSERT_TRUE(dual.has_value()) << dual.error();
    ASSERT_TRUE(dual->set_non_blocking().has_value());
    ASSERT_TRUE(dual->receive_on_own_thread(max_datagram_size).has_value());
    UdpSocket a = bound_loopback_socket();
    ASSERT_TRUE(a.send_to(SocketAddress::ipv4({127, 0, 0, 1}, dual->local_address()->port), std::vector<uint8_t>{7})
                    .has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    Received received = receive_waiting(*dual, buffer);
    ASSERT_TRUE(received.has_value()) << received.error().text;
    EXPECT_EQ(received->size, 1u);
    EXPECT_EQ(received->from, *a.local_address());
}

TEST(UdpSockets, SendsFromTheSocketsOwnThreadLeaveInOrderAndAllBeforeItCloses) {
    UdpSocket b = bound_loopback_socket();
    std::array<uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    const SocketAddress unreachable = SocketAddress::ipv6(loopback6, b.local_address()->port);
    {
        UdpSocket first = bound_loopback_socket();
        ASSERT_TRUE(first.send_from_own_thread().has_value());
        // A moved socket keeps its thread.
        UdpSocket a = std::move(first);
        const SocketAddress to = *b.local_address();
        ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{0}).has_value());
        {
            const HeldSends held{a};
            ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{1}).has_value());
            // A refused datagram is dropped; the caller is told nothing.
            ASSERT_TRUE(a.send_to(unreachable, std::vector<uint8_t>{99}).has_value());
            ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>(1200, 2)).has_value());
        }
        for (uint8_t i = 3; i < 100; ++i) {
            if (i % 10 == 0) {
                a.hold_sends();
                ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{i}).has_value());
                ASSERT_TRUE(a.send_held().has_value());
            } else {
                ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{i}).has_value());
            }
        }
        // Closing here: whatever the thread has not sent yet still goes.
    }
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{0});
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{1});
    EXPECT_EQ(next_datagram(b), std::vector<uint8_t>(1200, 2));
    for (uint8_t i = 3; i < 100; ++i) ASSERT_EQ(next_datagram(b), std::vector<uint8_t>{i});
    std::array<uint8_t, max_datagram_size> buffer;
    EXPECT_FALSE(b.receive_from(buffer).has_value());
}

// A server hands its snapshots over in a steady rhythm, which the sending
// thread learns and waits for awake; a hand-over off the rhythm and a close
// at any point of it must still send everything, in order. Each off-rhythm
// datagram must arrive while nothing else is handed over, so a hand-over the
// thread missed while sleeping or watching would never leave.
TEST(UdpSockets, SendsInASteadyRhythmAndOffItAllLeaveInOrder) {
    UdpSocket b = bound_loopback_socket();
    const SocketAddress to = *b.local_address();
    const auto rhythm = std::chrono::milliseconds(4);
    for (const auto off_by : {std::chrono::microseconds(500), std::chrono::microseconds(3800),
                              std::chrono::microseconds(4100), std::chrono::microseconds(0)}) {
        SCOPED_TRACE(off_by.count());
        {
            UdpSocket a = bound_loopback_socket();
            ASSERT_TRUE(a.send_from_own_thread().has_value());
            auto next = std::chrono::steady_clock::now();
            for (uint8_t turn = 0; turn < 20; ++turn) {
                std::this_thread::sleep_until(next);
                next += rhythm;
                {
                    const HeldSends held{a};
                    for (uint8_t i = 0; i < 16; ++i) {
                        ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{turn, i}).has_value());
                    }
                }
                for (uint8_t i = 0; i < 16; ++i) ASSERT_EQ(next_datagram(b), (std::vector<uint8_t>{turn, i}));
            }
            // One datagram off the rhythm, then nothing more until it came.
            std::this_thread::sleep_until(next - rhythm + off_by);
            ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{200}).has_value());
            EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{200});
            // Then a last turn and the close right after it, while the
            // thread may be watching for the next.
            const HeldSends held{a};
            ASSERT_TRUE(a.send_to(to, std::vector<uint8_t>{201}).has_value());
        }
        EXPECT_EQ(next_datagram(b), std::vector<uint8_t>{201});
    }
    std::array<uint8_t, max_datagram_size> buffer;
    EXPECT_FALSE(b.receive_from(buffer).has_value());
}

}  // namespace
}  // namespace varlo
