#pragma once

// Both ends of one connection in memory for the connection tests, and
// packets written by hand.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "net/connection.hpp"
#include "tests/net/test_bytes.hpp"

namespace varlo::test {

using namespace std::chrono_literals;

SessionKeys fixed_session_keys();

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
                                     PacketFlags flags = PacketFlags::None);

    // Seals at one end and accepts at the other at the same instant.
    static std::optional<AcceptedPacket> send(Connection& from, Connection& to, Instant now,
                                              std::string_view unreliable = {},
                                              PacketFlags flags = PacketFlags::None);
};

// A datagram sealed by hand, for payloads no Connection would write.
std::vector<uint8_t> forge_datagram(const Key32& key, const PacketHeader& header,
                                    const std::vector<uint8_t>& plaintext);

// The plaintext of a data packet: the reliable acknowledgement, the reliable
// messages and the unreliable bytes.
std::vector<uint8_t> reliable_block(uint32_t reliable_ack, const std::vector<ReliableMessage>& messages,
                                    std::string_view unreliable = {});

std::vector<std::string> texts_of(const std::vector<std::vector<uint8_t>>& messages);

}  // namespace varlo::test
