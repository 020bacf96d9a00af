// varlo-ds as a process against a local HTTPS backend: sign-ins wait for
// the backend's key, and quit leaves the master's list before the program
// ends.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/backend/http_agent.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t ann_id = 76561198000000001u;

class BackendProcess : public ::testing::Test {
protected:
    BackendProcess() { env.set(backend_ca_file_variable, test::test_ca_file()); }

    // The server on a port the system picks, reporting to the local backend.
    test::ProgramProcess& start(std::vector<std::string> arguments = {}) {
        std::vector<std::string> all{"+set", "net_port", "0", "+set", "sv_master", backend.base()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        server = std::make_unique<test::ProgramProcess>(VARLO_DS_PROGRAM, home.path(), all);
        std::optional<std::string> line = server->line_starting("listening on udp port ");
        if (!line) {
            ADD_FAILURE() << "no listening line";
            std::abort();
        }
        port = static_cast<std::uint16_t>(std::stoul(line->substr(std::string_view("listening on udp port ").size())));
        return *server;
    }

    // A client with a ticket of the backend's key, polled until `done` holds
    // for it.
    template <typename Done>
    NetClient connect_until(std::string_view name, std::uint64_t steam_id, Done done) {
        KeyPair keys = generate_keypair();
        const std::uint64_t expiry = unix_time_secs(std::chrono::system_clock::now()) + 3600;
        const std::string ticket = backend.minter().ticket(keys.public_key, steam_id, name, expiry);
        Result<NetClient> opened = NetClient::open("127.0.0.1:" + std::to_string(port), name,
                                                   std::string(version_tag), keys, ticket);
        if (!opened) {
            ADD_FAILURE() << opened.error();
            std::abort();
        }
        EXPECT_TRUE(test::wait_until([&] {
            poll(*opened);
            return done(*opened);
        })) << name;
        return std::move(*opened);
    }

    // A client that must get in.
    NetClient connect(std::string_view name, std::uint64_t steam_id) {
        return connect_until(name, steam_id, [](const NetClient& client) { return client.is_connected(); });
    }

    // A client that must be sent away: the server may first accept the
    // connection and only then tell why it cannot stay, so the reason is
    // waited for, not the connection.
    NetClient refused(std::string_view name, std::uint64_t steam_id) {
        return connect_until(name, steam_id, [this](const NetClient&) { return gone_reason.has_value(); });
    }

    // Reads what has come; keeps a disconnect's reason.
    void poll(NetClient& client) {
        for (NetEvent& event : client.poll(Clock::now())) {
            if (auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) gone_reason = gone->reason;
        }
    }

    testing::TempFolder home;
    testing::ScopedEnv env;
    test::SecureBackend backend;
    std::unique_ptr<test::ProgramProcess> server;
    std::uint16_t port = 0;
    std::optional<std::string> gone_reason;
};

TEST_F(BackendProcess, SignedInPlayersGetInOnceTheKeyHasBeenFetched) {
    test::EndpointReply unavailable;
    unavailable.status = 503;
    backend.set_reply(test::Endpoint::pubkey, unavailable);
    test::ProgramProcess& process = start({"+set", "sv_requireauth", "1"});
    ASSERT_TRUE(process.line_starting(
        "sign-in checks: can't get the backend's key (http status: 503); will keep trying"));

    NetClient sent_away = refused("Ann", ann_id);
    EXPECT_FALSE(sent_away.is_connected());
    EXPECT_EQ(gone_reason, "server ended the connection: this server needs you signed in to varlo: "
                           "can't check sign-ins right now (backend unreachable)");

    // The same backend under another name: the key thread tries again at once.
    backend.reset_reply(test::Endpoint::pubkey);
    gone_reason.reset();
    process.write("sv_master \"https://localhost:" + std::to_string(backend.port()) + "/\"\n");
    ASSERT_TRUE(process.line_starting("sign-in checks ready"));
    NetClient joined = connect("Ann", ann_id);
    EXPECT_TRUE(joined.is_connected()) << gone_reason.value_or("");

    process.write("status\n");
    ASSERT_TRUE(process.line_starting("map square | "));
    std::optional<std::string> listed = process.line_starting("  client ");
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->contains(": Ann (steam id 76561198000000001)  ping ")) << *listed;
    std::vector<test::RecordedRequest> keys = backend.requests_to("/auth/pubkey");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].header("Host"), "localhost:" + std::to_string(backend.port()));

    process.write("quit\n");
    std::optional<test::ProcessEnd> end = process.wait();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
}

TEST_F(BackendProcess, QuitTellsTheClientsThenLeavesTheMasterThenEnds) {
    test::EndpointReply slow_leave;
    slow_leave.delay = 1500ms;
    backend.set_reply(test::Endpoint::leave, slow_leave);
    test::ProgramProcess& process = start({"+set", "sv_hostname", "leaving soon"});
    ASSERT_TRUE(process.line_starting("master server: listed in the server browser"));
    std::vector<test::RecordedRequest> heartbeats = backend.requests_to("/servers/heartbeat");
    ASSERT_EQ(heartbeats.size(), 1u);
    EXPECT_TRUE(heartbeats[0].body.contains(R"("name":"leaving soon")")) << heartbeats[0].body;
    EXPECT_TRUE(heartbeats[0].body.contains(R"("port":)" + std::to_string(port) + ",")) << heartbeats[0].body;

    NetClient client = connect("Ben", 5);
    ASSERT_TRUE(client.is_connected());
    process.write("quit\n");
    EXPECT_TRUE(test::wait_until([&] {
        poll(client);
        return gone_reason.has_value();
    }));
    EXPECT_EQ(gone_reason, "server ended the connection: server shut down");
    // The leave goes out after that, and the program waits for its reply.
    ASSERT_TRUE(test::wait_until([&] { return !backend.requests_to("/servers/leave").empty(); }));

    std::optional<test::ProcessEnd> end = process.wait();
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_status, 0);
    std::vector<test::RecordedRequest> leaves = backend.requests_to("/servers/leave");
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].body, R"({"port":)" + std::to_string(port) + "}");
    EXPECT_GE(ended - leaves[0].received, 1500ms);
}

}  // namespace
}  // namespace varlo
