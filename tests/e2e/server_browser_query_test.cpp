// The client's server browser asking a real varlo-ds about itself over
// loopback: the query socket's "getinfo", the server's "info" answer, and
// the entry the browser fills from it.

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "common/version_tag.hpp"
#include "net/query_socket.hpp"
#include "platform/loop_clock.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/e2e/wait_until.hpp"
#include "varlo/browser/browser_frame.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {
namespace {

using test::DedicatedServerProcess;

TEST_F(DedicatedServerProcess, BrowserFillsTheEntryFromTheServersAnswer) {
    test::ProgramProcess& server = start({"+set", "sv_hostname", "loopback duel", "+set", "sv_maxclients", "6"});
    const std::uint16_t port = listening_port(server);
    ASSERT_NE(port, 0);
    SystemLoopClock clock;
    ServerBrowser browser = create_server_browser({}, {}, open_query_socket(), 77, clock);
    ASSERT_TRUE(browser.socket.has_value());
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, port);

    // A server answers from its start but writes its info string at its
    // first periodic update: an answer without a name is asked again.
    Instant asked = Clock::now();
    query_server_info(browser, address);
    ASSERT_TRUE(test::wait_until([&] {
        server_browser_replies(browser, Clock::now());
        const ServerEntry& entry = browser.entries.at(address);
        if (entry.info && !entry.info->name.empty()) return true;
        if (!entry.sent_at) {
            asked = Clock::now();
            query_server_info(browser, address);
        }
        return false;
    }));
    const ServerEntry& entry = browser.entries.at(address);
    const ServerEntryInfo& info = *entry.info;
    EXPECT_EQ(info.name, "loopback duel");
    EXPECT_EQ(info.map, "square");
    EXPECT_FALSE(info.mode.empty());
    EXPECT_EQ(info.netmode, "q3");
    EXPECT_EQ(info.version, version_tag);
    EXPECT_EQ(info.players, 0u);
    EXPECT_EQ(info.max_players, 6u);
    EXPECT_EQ(info.tick, 250u);
    EXPECT_FALSE(info.password);
    EXPECT_FALSE(entry.sent_at.has_value());
    ASSERT_TRUE(entry.ping.has_value());
    EXPECT_LE(*entry.ping, Clock::now() - asked);
}

}  // namespace
}  // namespace varlo
