#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo::test {

using namespace std::chrono_literals;

inline SessionKeys fixed_session_keys() {
    SessionKeys keys;
    keys.c2s.fill(0x11);
    keys.s2c.fill(0x22);
    return keys;
}

inline constexpr uint32_t pair_connection_id = 0x0A0B0C0D;

// Both ends of one connection in memory, with a clock the test moves.
class ConnectionPair : public ::testing::Test {
protected:
    const Instant start = Instant{} + 1h;
    const SocketAddress server_address = SocketAddress::ipv4({127, 0, 0, 1}, 27950);
    const SocketAddress client_address = SocketAddress::ipv4({127, 0, 0, 1}, 40000);
    Connection client =
        new_connection(ConnectionSide::Client, pair_connection_id, server_address, fixed_session_keys(), start);
    Connection server =
        new_connection(ConnectionSide::Server, pair_connection_id, client_address, fixed_session_keys(), start);

    Instant at(std::chrono::nanoseconds offset) const { return start + offset; }

    static std::vector<uint8_t> seal(Connection& from, Instant now, std::string_view unreliable = {},
                                     PacketFlags flags = PacketFlags::None) {
        std::optional<std::vector<uint8_t>> datagram = seal_packet(from, flags, bytes_of(unreliable), now);
        EXPECT_TRUE(datagram.has_value());
        return datagram.value_or(std::vector<uint8_t>{});
    }

    // Seals at one end and accepts at the other at the same instant.
    static std::optional<AcceptedPacket> send(Connection& from, Connection& to, Instant now,
                                              std::string_view unreliable = {},
                                              PacketFlags flags = PacketFlags::None) {
        return accept_packet(to, seal(from, now, unreliable, flags), now);
    }
};

// A datagram sealed by hand, for payloads no Connection would write.
inline std::vector<uint8_t> forge_datagram(const Key32& key, const PacketHeader& header,
                                           const std::vector<uint8_t>& plaintext) {
    PacketHeaderBytes header_bytes = write_packet_header(header);
    std::vector<uint8_t> datagram(header_bytes.begin(), header_bytes.end());
    std::vector<uint8_t> sealed = seal_payload(key, header.sequence, header_bytes, plaintext);
    datagram.insert(datagram.end(), sealed.begin(), sealed.end());
    return datagram;
}

inline std::vector<uint8_t> reliable_block(uint32_t reliable_ack, const std::vector<ReliableMessage>& messages,
                                           std::string_view unreliable = {}) {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(reliable_ack);
    out.push_back(static_cast<uint8_t>(messages.size()));
    for (const ReliableMessage& message : messages) {
        u32(message.id);
        out.push_back(static_cast<uint8_t>(message.bytes.size()));
        out.push_back(static_cast<uint8_t>(message.bytes.size() >> 8));
        out.insert(out.end(), message.bytes.begin(), message.bytes.end());
    }
    out.insert(out.end(), unreliable.begin(), unreliable.end());
    return out;
}

inline std::vector<std::string> texts_of(const std::vector<std::vector<uint8_t>>& messages) {
    std::vector<std::string> out;
    for (const auto& message : messages) out.emplace_back(message.begin(), message.end());
    return out;
}

}  // namespace varlo::test
