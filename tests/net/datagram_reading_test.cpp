#include "net/datagram_reading.hpp"

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "tests/net/loopback.hpp"

namespace varlo {
namespace {

using test::bound_loopback_socket;

struct Read {
    std::vector<uint8_t> bytes;
    SocketAddress from;
};

// Reads until `expected` datagrams have come, allowing the system a moment
// to deliver; every single reading is checked against the limit.
std::vector<Read> read_until(const UdpSocket& socket, std::size_t expected, std::size_t limit,
                             std::vector<ReadingSummary>& summaries) {
    std::array<uint8_t, max_datagram_size> buffer;
    std::vector<Read> reads;
    for (int attempt = 0; attempt < 2000 && reads.size() < expected; ++attempt) {
        summaries.push_back(read_waiting_datagrams(
            socket, buffer,
            [&](std::span<const uint8_t> datagram, const SocketAddress& from) {
                reads.push_back({{datagram.begin(), datagram.end()}, from});
                return true;
            },
            limit));
        if (reads.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return reads;
}

TEST(DatagramReading, DropsATooLongDatagramAndReadsOnInTheSamePoll) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(3000, 7)).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(max_datagram_size, 9)).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{1, 2, 3}).has_value());
    std::vector<ReadingSummary> summaries;
    std::vector<Read> reads = read_until(b, 2, max_datagrams_per_poll, summaries);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].bytes, std::vector<uint8_t>(max_datagram_size, 9));
    EXPECT_EQ(reads[0].from, *a.local_address());
    EXPECT_EQ(reads[1].bytes, (std::vector<uint8_t>{1, 2, 3}));
    std::size_t skipped = 0;
    for (const ReadingSummary& summary : summaries) {
        skipped += summary.skipped;
        EXPECT_FALSE(summary.capped);
        // The datagrams behind the dropped one were waiting and are read by the same call.
        if (summary.skipped == 1) {
            EXPECT_EQ(summary.handled, 2u);
        }
    }
    EXPECT_EQ(skipped, 1u);
}

TEST(DatagramReading, StopsAtTheLimitAndLeavesTheRestForTheNextPoll) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    for (uint8_t i = 0; i < 6; ++i) ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{i}).has_value());
    std::vector<ReadingSummary> summaries;
    std::vector<Read> reads = read_until(b, 6, 4, summaries);
    ASSERT_EQ(reads.size(), 6u);
    for (uint8_t i = 0; i < 6; ++i) EXPECT_EQ(reads[i].bytes, std::vector<uint8_t>{i});
    bool capped_once = false;
    for (const ReadingSummary& summary : summaries) {
        EXPECT_LE(summary.handled, 4u);
        if (summary.capped) {
            EXPECT_EQ(summary.handled, 4u);
            capped_once = true;
        }
    }
    EXPECT_TRUE(capped_once);
}

TEST(DatagramReading, CountsSkippedDatagramsTowardsTheLimit) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>(3000)).has_value());
    ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{5}).has_value());
    std::vector<ReadingSummary> summaries;
    std::vector<Read> reads = read_until(b, 1, 2, summaries);
    ASSERT_EQ(reads.size(), 1u);
    std::size_t skipped = 0;
    for (const ReadingSummary& summary : summaries) {
        EXPECT_LE(summary.handled + summary.skipped, 2u);
        skipped += summary.skipped;
    }
    EXPECT_EQ(skipped, 3u);
}

TEST(DatagramReading, StopsWhenTheHandlerSaysSo) {
    UdpSocket a = bound_loopback_socket();
    UdpSocket b = bound_loopback_socket();
    for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(a.send_to(*b.local_address(), std::vector<uint8_t>{i}).has_value());
    std::array<uint8_t, max_datagram_size> buffer;
    std::vector<uint8_t> firsts;
    auto take_one = [&](std::span<const uint8_t> datagram, const SocketAddress&) {
        firsts.push_back(datagram[0]);
        return false;
    };
    for (int attempt = 0; attempt < 2000 && firsts.size() < 3; ++attempt) {
        ReadingSummary summary = read_waiting_datagrams(b, buffer, take_one);
        EXPECT_LE(summary.handled, 1u);
        if (summary.handled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(firsts, (std::vector<uint8_t>{0, 1, 2}));
}

TEST(DatagramReading, EndsAtOnceOnAnEmptySocket) {
    UdpSocket b = bound_loopback_socket();
    std::array<uint8_t, max_datagram_size> buffer;
    ReadingSummary summary =
        read_waiting_datagrams(b, buffer, [](std::span<const uint8_t>, const SocketAddress&) { return true; });
    EXPECT_EQ(summary.handled, 0u);
    EXPECT_EQ(summary.skipped, 0u);
    EXPECT_FALSE(summary.capped);
}

TEST(AnyAddresses, AreZeroOfTheirFamily) {
    SocketAddress v4 = SocketAddress::any(SocketAddress::Family::IPv4);
    EXPECT_EQ(v4, SocketAddress::ipv4({0, 0, 0, 0}, 0));
    SocketAddress v6 = SocketAddress::any(SocketAddress::Family::IPv6, 27950);
    EXPECT_EQ(v6, SocketAddress::ipv6({}, 27950));
}

}  // namespace
}  // namespace varlo
