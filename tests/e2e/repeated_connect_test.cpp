// varlo-ds as a process and a client whose first "connected" answer was
// lost: it says the same "connect" again and is told "connected" again,
// and the server keeps one connection for it.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/handshake.hpp"
#include "net/udp_socket.hpp"
#include "tests/e2e/server_process.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

class RepeatedConnect : public test::DedicatedServerProcess {};

// The words of the next connectionless datagram, waiting a bounded while.
std::vector<std::string> next_answer(const UdpSocket& socket) {
    std::array<std::uint8_t, 2048> buffer{};
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        Received received = socket.receive_from(buffer);
        if (received) {
            const std::span<const std::uint8_t> datagram(buffer.data(), received->size);
            if (packet_kind_of(datagram) == PacketKind::Connectionless) return connectionless_words(datagram);
            continue;
        }
        std::this_thread::sleep_for(1ms);
    }
    return {};
}

TEST_F(RepeatedConnect, ALostConnectedIsAnsweredAgainWithoutASecondConnection) {
    test::ProgramProcess& server = start({"+sv_maxclients", "4"});
    const SocketAddress to = SocketAddress::ipv4({127, 0, 0, 1}, listening_port(server));
    Result<UdpSocket> socket = UdpSocket::bind(SocketAddress::ipv4({127, 0, 0, 1}, 0));
    ASSERT_TRUE(socket);
    ASSERT_TRUE(socket->set_non_blocking());
    const KeyPair keys = generate_keypair();

    ASSERT_TRUE(socket->send_to(to, getchallenge_packet()));
    const std::vector<std::string> challenge = next_answer(*socket);
    ASSERT_EQ(challenge.size(), 3u);
    ASSERT_EQ(challenge[0], "challenge");
    const std::optional<std::uint32_t> number = read_u32_word(challenge[1]);
    ASSERT_TRUE(number);
    const std::vector<std::uint8_t> connect =
        connect_packet({*number, std::string(version_tag), keys.public_key, std::nullopt, "lost"});

    ASSERT_TRUE(socket->send_to(to, connect));
    EXPECT_EQ(next_answer(*socket), (std::vector<std::string>{"connected", "0"}));  // taken as lost
    ASSERT_TRUE(server.line_starting("lost connected (client 0"));
    ASSERT_TRUE(socket->send_to(to, connect));
    EXPECT_EQ(next_answer(*socket), (std::vector<std::string>{"connected", "0"}));

    // One connection, one player: the status lists client 0 alone.
    server.write("status\n");
    ASSERT_TRUE(server.line_starting("  client 0: lost"));
    server.write("echo done\n");
    ASSERT_TRUE(server.line_starting("done"));
    EXPECT_FALSE(std::ranges::any_of(server.lines(), [](const std::string& line) {
        return line.starts_with("  client 1") || line.contains("connected (client 1") ||
               line.contains("disconnected (client 0");
    }));
    server.write("quit\n");
    expect_exit(server, 0);
}

}  // namespace
}  // namespace varlo
