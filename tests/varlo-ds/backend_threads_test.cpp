// The three backend threads as start-up starts them, against a local HTTPS
// backend, driven by the main loop's passes: the key lets signed-in players
// in, their ratings are looked up, a finished fight is reported and its
// rating changes reach the players, and quit leaves the master.

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/backend/backend_requests.hpp"
#include "server/backend/http_agent.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/varlo-ds/server_fixture.hpp"
#include "varlo-ds/backend_exchange.hpp"
#include "varlo-ds/backend_links.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr std::uint64_t ann_id = 76561198000000001u;
constexpr std::uint64_t ben_id = 76561198000000002u;

class BackendThreads : public test::StartedServerTest {
protected:
    BackendThreads() {
        env.set(backend_ca_file_variable, test::test_ca_file());
        steps.backend = backend_step(clock);
    }

    // Passes, with the clients reading and the threads given time, until
    // `done` holds or the deadline (far beyond any busy machine's delay)
    // has passed; whether it held.
    template <typename Done>
    bool pass_until(Done done) {
        for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;) {
            for (Joined& client : clients) {
                for (NetEvent& event : client.net->poll(clock.now())) client.events.push_back(std::move(event));
            }
            if (done()) return true;
            pass();
            std::this_thread::sleep_for(200us);
        }
        return done();
    }

    bool printed(std::string_view line) const {
        return std::ranges::find(server->console.output_lines, line) != server->console.output_lines.end();
    }

    std::size_t join(std::string_view name, std::uint64_t steam_id) {
        KeyPair keys = generate_keypair();
        const std::string ticket =
            backend.minter().ticket(keys.public_key, steam_id, name, unix_time_secs(clock.wall_now()) + 3600);
        clients.push_back({open_client(name, keys, ticket), {}});
        NetClient& client = *clients.back().net;
        EXPECT_TRUE(pass_until([&] { return client.is_connected(); })) << name;
        return clients.size() - 1;
    }

    bool received(std::size_t index, std::string_view text) const {
        for (const NetEvent& event : clients[index].events) {
            if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
                if (std::string_view(reinterpret_cast<const char*>(reliable->data.data()), reliable->data.size()) ==
                    text)
                    return true;
            }
        }
        return false;
    }

    struct Joined {
        std::unique_ptr<NetClient> net;
        std::vector<NetEvent> events;
    };

    test::SecureBackend backend;
    std::vector<Joined> clients;
};

TEST_F(BackendThreads, KeyLookupsFightReportAndLeaveThroughTheRealThreads) {
    const std::string fight_reply = R"({"a":{"rating":1512.5,"provisional":false,"peak":1600,"change":12.5},)"
                                    R"("b":{"rating":1497,"provisional":false,"peak":1600,"change":-3}})";
    test::EndpointReply fight;
    fight.body = fight_reply;
    backend.set_reply(test::Endpoint::fight, fight);
    start({"+set", "sv_master", backend.base() + "/", "+set", "sv_requireauth", "1", "+set", "sv_ranked", "1", "+set",
           "sv_rankedkey", " k3y "});
    start_backend_threads(server->backend);
    ASSERT_TRUE(pass_until([&] { return printed("sign-in checks ready"); }));
    EXPECT_TRUE(pass_until([&] { return printed("master server: listed in the server browser"); }));

    const std::size_t ann = join("Ann", ann_id);
    const std::size_t ben = join("Ben", ben_id);
    // Both were looked up as they joined; the default reply rates them 1500.
    ASSERT_TRUE(pass_until([&] {
        return server->game.players.size() > 1 && server->game.players[0] && server->game.players[0]->rating &&
               server->game.players[1] && server->game.players[1]->rating;
    }));
    EXPECT_EQ(server->game.players[0]->rating, (Rating{1500, 0, true}));
    ASSERT_EQ(backend.requests_to("/ranked/lgduel/76561198000000001").size(), 1u);
    ASSERT_EQ(backend.requests_to("/ranked/lgduel/76561198000000002").size(), 1u);

    const RankedFight finished{"00000000000000ab-1", "lgduel", ann_id, ben_id, 30, 12, 0};
    server->host.ranked_queue.push_back(finished);
    ASSERT_TRUE(pass_until([&] { return received(ann, "rating 12.50") && received(ben, "rating -3.00"); }));
    EXPECT_TRUE(printed("ranked: fight 00000000000000ab-1 reported: " + fight_reply));
    EXPECT_EQ(server->game.players[0]->rating, (Rating{1513, 0, false}));
    std::vector<test::RecordedRequest> reports = backend.requests_to("/ranked/fight");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].body, fight_report_body(finished));
    EXPECT_EQ(reports[0].header("Authorization"), "Bearer k3y");

    EXPECT_TRUE(backend.requests_to("/servers/leave").empty());
    type({"quit"});
    EXPECT_FALSE(pass().go_on);
    // Quit waited for every thread; the heartbeat left the master first.
    EXPECT_FALSE(server->backend.heartbeat_thread.joinable());
    EXPECT_FALSE(server->backend.key_thread.joinable());
    EXPECT_FALSE(server->backend.ranked_thread.joinable());
    std::vector<test::RecordedRequest> leaves = backend.requests_to("/servers/leave");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].body, leave_body(server->port));
}

// A server dropped some other way than by quit (a test, a failed start)
// still stops and waits for its heartbeat thread, which leaves the master.
TEST_F(BackendThreads, AServerDroppedWithoutQuitStillLeavesTheMaster) {
    start({"+set", "sv_master", backend.base()});
    start_backend_threads(server->backend);
    ASSERT_TRUE(pass_until([&] { return printed("master server: listed in the server browser"); }));
    const std::uint16_t port = server->port;
    server.reset();
    std::vector<test::RecordedRequest> leaves = backend.requests_to("/servers/leave");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].body, leave_body(port));
}

// Quit while every thread is inside a request whose reply would take a
// minute (key, heartbeat, a fight report with a second one queued behind
// it): every thread leaves its request at once instead of waiting out the
// time limit, the queued report is dropped, and the heartbeat still leaves
// the master.
TEST_F(BackendThreads, QuitJoinsEveryThreadWithoutWaitingOutTheRequestsUnderWay) {
    test::EndpointReply slow;
    slow.delay = 60s;
    backend.set_reply(test::Endpoint::pubkey, slow);
    slow.body = "{}";
    backend.set_reply(test::Endpoint::heartbeat, slow);
    backend.set_reply(test::Endpoint::fight, slow);
    start({"+set", "sv_master", backend.base(), "+set", "sv_ranked", "1", "+set", "sv_rankedkey", "k3y"});
    start_backend_threads(server->backend);
    server->host.ranked_queue.push_back(RankedFight{"00000000000000ab-1", "lgduel", ann_id, ben_id, 30, 12, 0});
    server->host.ranked_queue.push_back(RankedFight{"00000000000000ab-2", "lgduel", ann_id, ben_id, 30, 12, 1});
    ASSERT_TRUE(pass_until([&] {
        return !backend.requests_to("/auth/pubkey").empty() && !backend.requests_to("/servers/heartbeat").empty() &&
               !backend.requests_to("/ranked/fight").empty();
    }));

    const auto quit_start = std::chrono::steady_clock::now();
    type({"quit"});
    EXPECT_FALSE(pass().go_on);
    const auto quit_length = std::chrono::steady_clock::now() - quit_start;
    EXPECT_FALSE(server->backend.heartbeat_thread.joinable());
    EXPECT_FALSE(server->backend.key_thread.joinable());
    EXPECT_FALSE(server->backend.ranked_thread.joinable());
    // Waiting out the heartbeat under way alone would take about the whole
    // limit.
    EXPECT_LT(quit_length, backend_time_limit - 1s);
    EXPECT_EQ(backend.requests_to("/servers/leave").size(), 1u);
    EXPECT_EQ(backend.requests_to("/ranked/fight").size(), 1u);
}

}  // namespace
}  // namespace varlo
