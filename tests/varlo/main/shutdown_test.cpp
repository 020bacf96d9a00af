// The shutdown's leaving: the player's connection and the practice bots'
// say "left" to a real server on loopback, in order; a demo source only has
// its bots leave, and without a source nothing is sent at all.

#include "varlo/main/shutdown.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;

class LeavingAtShutdown : public ::testing::Test {
protected:
    void SetUp() override {
        UdpSocket socket = test::bound_loopback_socket();
        const uint16_t port = socket.local_address()->port;
        server.emplace(create_net_server(std::move(socket), 4, std::string(version_tag), port).value());
        address = "127.0.0.1:" + std::to_string(port);
        app = harness.started();
        ASSERT_NE(app, nullptr);
    }

    NetClient connected_client(const std::string& name) {
        NetClient client = NetClient::open(address, name, version_tag, generate_keypair(), std::nullopt).value();
        for (int round = 0; round < 2000 && !client.is_connected(); ++round) {
            (void)client.poll(now);
            (void)poll_server_socket(*server, now);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_TRUE(client.is_connected()) << name;
        return client;
    }

    void add_bots() {
        for (const std::string name : {"bot a", "bot b"}) {
            PracticeBot bot;
            bot.name = name;
            bot.connection = net_bot_connection(connected_client(name));
            app->server_view.bots.push_back(std::move(bot));
        }
    }

    // The slots that said "left", in arrival order, once `count` did (or the
    // limit passed).
    std::vector<std::uint64_t> left_slots(std::size_t count) {
        std::vector<std::uint64_t> slots;
        for (int round = 0; round < 2000 && slots.size() < count; ++round) {
            for (const ServerEvent& event : poll_server_socket(*server, now)) {
                if (const auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value);
                    gone && gone->reason == "left") {
                    slots.push_back(gone->slot);
                }
            }
            if (slots.size() < count) std::this_thread::sleep_for(1ms);
        }
        return slots;
    }

    Instant now = Instant{} + 1000s;
    std::optional<NetServer> server;
    std::string address;
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(LeavingAtShutdown, ThePlayerLeavesFirstThenEachBotInOrder) {
    app->server_view = new_server_view(connected_client("me"), now);
    add_bots();
    shut_down(*app);
    EXPECT_EQ(left_slots(3), (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_FALSE(has_source(app->server_view));
}

TEST_F(LeavingAtShutdown, ADemoSourceLeavesOnlyItsBots) {
    app->server_view = new_server_view(testing::playback_named("a demo"), now);
    add_bots();
    shut_down(*app);
    EXPECT_EQ(left_slots(2), (std::vector<std::uint64_t>{0, 1}));
}

TEST_F(LeavingAtShutdown, WithoutASourceNothingIsSent) {
    add_bots();
    // Loopback keeps the order: a bot's "left" would come before the
    // marker's, which ends the wait.
    NetClient marker = connected_client("marker");
    shut_down(*app);
    marker.disconnect(now);
    EXPECT_EQ(left_slots(1), std::vector<std::uint64_t>{2});
}

}  // namespace
}  // namespace varlo
