// The server browser's master list end to end: two real varlo-ds processes
// report to the in-process HTTPS test backend, the browser's refresh lists
// both from their heartbeats and fills their names, maps and pings from
// their answers; one quits, and after the next refresh it stays known, no
// longer listed.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/query_socket.hpp"
#include "platform/loop_clock.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/browser/browser_frame.hpp"
#include "varlo/browser/master_list.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

struct ListedServer {
    std::unique_ptr<test::ProgramProcess> process;
    SocketAddress address{};
};

class BrowserMasterList : public ::testing::Test {
protected:
    BrowserMasterList() { env.set(backend_ca_file_variable, test::test_ca_file()); }

    ListedServer start(const std::string& name) {
        ListedServer server;
        server.process = std::make_unique<test::ProgramProcess>(
            VARLO_DS_PROGRAM, home.path(),
            std::vector<std::string>{"+set", "net_port", "0", "+set", "sv_master", backend.base(), "+set",
                                     "sv_hostname", name});
        const std::optional<std::string> line = server.process->line_starting("listening on udp port ");
        if (!line) {
            ADD_FAILURE() << "no listening line";
            std::abort();
        }
        server.address = SocketAddress::ipv4(
            {127, 0, 0, 1},
            static_cast<std::uint16_t>(std::stoul(line->substr(std::string_view("listening on udp port ").size()))));
        return server;
    }

    // Refreshes, then runs frames until the list came and every listed
    // server answered with its name (a server writes its info string at its
    // first periodic update, so an answer without a name is asked again).
    bool refresh_and_answer() {
        refresh_server_list(browser, backend.base());
        return test::wait_until([&] {
            server_browser_replies(browser, clock.now());
            if (browser.list_fetch) return false;
            bool all = true;
            for (auto& [address, entry] : browser.entries) {
                if (!entry.listed || (entry.info && !entry.info->name.empty())) continue;
                all = false;
                if (!entry.sent_at) query_server_info(browser, address);
            }
            return all;
        });
    }

    testing::ScopedEnv env;
    test::SecureBackend backend;
    testing::TempFolder home;
    SystemLoopClock clock;
    ServerBrowser browser = create_server_browser({}, {}, open_query_socket(), 77, clock);
};

TEST_F(BrowserMasterList, ListsTheServersThatReportAndKeepsOneThatLeft) {
    ListedServer alpha = start("alpha duel");
    ListedServer beta = start("beta duel");
    ASSERT_TRUE(test::wait_until([&] { return backend.requests_to("/servers/heartbeat").size() >= 2; }));

    ASSERT_TRUE(refresh_and_answer()) << browser.status;
    EXPECT_EQ(browser.status, "2 servers listed");
    for (const auto& [server, name] : {std::pair{&alpha, "alpha duel"}, std::pair{&beta, "beta duel"}}) {
        ASSERT_TRUE(browser.entries.contains(server->address)) << name;
        const ServerEntry& entry = browser.entries.at(server->address);
        EXPECT_TRUE(entry.listed);
        EXPECT_FALSE(entry.official);
        ASSERT_TRUE(entry.info.has_value());
        EXPECT_EQ(entry.info->name, name);
        EXPECT_EQ(entry.info->map, "square");
        ASSERT_TRUE(entry.ping.has_value());
        EXPECT_LT(*entry.ping, 5s);
    }

    beta.process->write("quit\n");
    ASSERT_TRUE(beta.process->wait(30s).has_value());
    ASSERT_TRUE(refresh_and_answer()) << browser.status;
    EXPECT_EQ(browser.status, "1 servers listed");
    EXPECT_TRUE(browser.entries.at(alpha.address).listed);
    const ServerEntry& left = browser.entries.at(beta.address);
    EXPECT_FALSE(left.listed);
    ASSERT_TRUE(left.info.has_value());
    EXPECT_EQ(left.info->name, "beta duel");

    alpha.process->write("quit\n");
    EXPECT_TRUE(alpha.process->wait(30s).has_value());
}

}  // namespace
}  // namespace varlo
