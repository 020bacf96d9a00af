// The master list: the fetch against the in-process HTTPS test backend,
// its failures in the player's words, the bounded wait for a silent
// backend, and the records taken into the browser's table.

#include "varlo/browser/master_list.hpp"

#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/server_address.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/varlo/browser/browser_fixture.hpp"
#include "varlo/browser/server_queries.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::asking;
using test::browser_start;
using test::in_flight;
using test::Responder;

// Runs real fetches against the in-process backend. Members are destroyed in reverse order, so the
// browser goes before the clock it was built on and before the backend, and the environment is
// restored last.
class MasterList : public ::testing::Test {
protected:
    MasterList() { env.set(backend_ca_file_variable, test::test_ca_file()); }

    // Takes the fetch's result as the frames would, for at most the test
    // limit; whether one came.
    bool take_result() {
        // A set list_fetch means that a fetch is running, and take_server_list clears it once it
        // has read a result. Taking a result also updates the status and sends queries to the
        // listed servers, so tests check those afterwards.
        return test::wait_until([&] {
            take_server_list(browser);
            return !browser.list_fetch.has_value();
        });
    }

    // Applies to requests the backend gets from now on, so it is called before the refresh it is
    // meant for.
    void reply_with(int status, std::string body) {
        test::EndpointReply reply;
        reply.status = status;
        reply.body = std::move(body);
        backend.set_reply(test::Endpoint::servers, reply);
    }

    testing::ScopedEnv env;
    test::SecureBackend backend;
    testing::FakeClock clock;
    ServerBrowser browser = test::browser_with_socket(clock);
};

TEST(MasterListUrl, TrailingSlashesGoBeforeServers) {
    EXPECT_EQ(server_list_url("https://h//"), "https://h/servers");
    EXPECT_EQ(server_list_url("https://h"), "https://h/servers");
    // An empty base leaves the bare path; it is not turned into an error here.
    EXPECT_EQ(server_list_url(""), "/servers");
}

// The base is kept as given; the fetch goes to the one "/servers" path.
TEST_F(MasterList, ARefreshFetchesTheListAndAsksTheListedServers) {
    Responder first;
    Responder second;
    // Three records, the middle one with an address that cannot be parsed. The doubled braces are
    // fmt's escape for single ones in the JSON.
    reply_with(200, fmt::format(R"([{{"addr":"{}","official":true,"region":"eu"}},{{"addr":"nowhere","official":false}},)"
                                R"({{"addr":"{}","official":false}}])",
                                socket_address_text(first.address), socket_address_text(second.address)));
    const std::string base = backend.base() + "//";
    refresh_server_list(browser, base);
    EXPECT_EQ(browser.backend_base, base);
    EXPECT_EQ(browser.status, "getting the server list...");
    ASSERT_TRUE(take_result());
    // The count is of records received, so "nowhere" is included although only two entries are
    // made.
    EXPECT_EQ(browser.status, "3 servers listed");
    const std::vector<test::RecordedRequest> fetched = backend.requests_to("/servers");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].method, "GET");
    EXPECT_EQ(fetched[0].target, "/servers");
    // The browser's process id is 1000 and the first query takes the next number. The record that
    // cannot be parsed uses none up, so the second server gets 1002.
    EXPECT_EQ(first.take_query(), 1001u);
    EXPECT_EQ(second.take_query(), 1002u);
    EXPECT_TRUE(browser.entries.at(first.address).official);
    EXPECT_FALSE(browser.entries.at(second.address).official);
    EXPECT_TRUE(browser.entries.at(second.address).listed);
    EXPECT_EQ(browser.entries.size(), 2u);
}

// One backend reply and the status text it must lead to; name becomes the last part of the test's
// name, so it may hold only letters, digits and underscores.
struct FailureCase {
    const char* name;
    int status;
    std::string body;
    std::string shown;
};

class MasterListFailures : public MasterList, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MasterListFailures, ShowTheirText) {
    const SocketAddress kept = SocketAddress::ipv4({127, 0, 0, 1}, 9);
    // An entry listed before the refresh, there to show that a failed fetch does not clear its
    // mark.
    add_entry(browser, kept).listed = true;
    reply_with(GetParam().status, GetParam().body);
    refresh_server_list(browser, backend.base());
    ASSERT_TRUE(take_result());
    EXPECT_EQ(browser.status, GetParam().shown);
    // A failure leaves the table as it was.
    EXPECT_TRUE(browser.entries.at(kept).listed);
}

// The first three replies are 200 with valid JSON of the wrong shape, and they read the same as a
// backend that cannot be reached. Other statuses are shown by number; the 503 carries a valid
// empty list, so the status is judged before the body.
INSTANTIATE_TEST_SUITE_P(
    MasterList, MasterListFailures,
    ::testing::Values(FailureCase{"official_as_text", 200, R"([{"addr":"127.0.0.1:5","official":"yes"}])",
                                  "can't reach the master server"},
                      FailureCase{"no_official", 200, R"([{"addr":"127.0.0.1:5"}])", "can't reach the master server"},
                      FailureCase{"not_an_array", 200, R"({"addr":"127.0.0.1:5","official":true})",
                                  "can't reach the master server"},
                      FailureCase{"unavailable", 503, "[]", "the master server said 503"},
                      FailureCase{"not_found", 404, "", "the master server said 404"}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(MasterList, AnUnreachableBackendCannotBeReached) {
    // Stopped before the refresh, so nothing is there to answer the fetch.
    backend.stop();
    refresh_server_list(browser, backend.base());
    ASSERT_TRUE(take_result());
    EXPECT_EQ(browser.status, "can't reach the master server");
}

// A backend that takes the request and never answers: the fetch ends at
// its limit in the player's words, and the worker returns.
TEST_F(MasterList, ASilentBackendEndsAtTheLimit) {
    test::EndpointReply silent;
    // Far beyond the 300 ms limit below, so the limit and not a late answer has to end the fetch.
    silent.delay = 60s;
    backend.set_reply(test::Endpoint::servers, silent);
    refresh_server_list(browser, backend.base(), 300ms);
    ASSERT_TRUE(take_result());
    EXPECT_EQ(browser.status, "can't reach the master server");

    // The same wait again with the worker function called directly: the future shows that it
    // returns, and the channel shows the exact failure it sends.
    Channel<ServerListResult> result;
    std::future<void> worker =
        std::async(std::launch::async, [&] { fetch_server_list(server_list_url(backend.base()), result, 300ms); });
    ASSERT_EQ(worker.wait_for(test::event_limit), std::future_status::ready);
    const std::optional<ServerListResult> sent = result.try_receive();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, ServerListResult(failure("can't reach the master server")));
}

// A worker whose receiving end is closed gives up at once instead of
// waiting out a silent backend.
TEST_F(MasterList, AFetchWhoseChannelClosedGivesUp) {
    test::EndpointReply silent;
    silent.delay = 60s;
    backend.set_reply(test::Endpoint::servers, silent);
    Channel<ServerListResult> result;
    std::future<void> worker = std::async(std::launch::async, [&] {
        // With a limit of one hour, a worker that ends within the test's wait cannot have ended by
        // its own limit.
        fetch_server_list(server_list_url(backend.base()), result, std::chrono::hours(1));
    });
    // The request must have arrived first, so that the channel is closed on a fetch already
    // waiting for its answer.
    ASSERT_TRUE(backend.wait_for_requests(1, test::event_limit));
    result.close();
    EXPECT_EQ(worker.wait_for(test::event_limit), std::future_status::ready);
}

// The first fetch's answer comes after a second refresh: it is never read,
// and that fetch gives up instead of waiting out its limit.
TEST_F(MasterList, ARefreshReplacesTheFetchUnderWay) {
    Responder early;
    Responder late;
    test::EndpointReply delayed;
    delayed.delay = 60s;
    // Names a server that the second reply does not, so an entry for it would betray that the
    // first answer was read.
    delayed.body = fmt::format(R"([{{"addr":"{}","official":true}}])", socket_address_text(early.address));
    backend.set_reply(test::Endpoint::servers, delayed);
    refresh_server_list(browser, backend.base());
    // Without this wait the first request could arrive after the reply is changed and be given the
    // second list.
    ASSERT_TRUE(backend.wait_for_requests(1, 30s));
    reply_with(200, fmt::format(R"([{{"addr":"{}","official":false}}])", socket_address_text(late.address)));
    refresh_server_list(browser, backend.base());
    ASSERT_TRUE(take_result());
    EXPECT_EQ(browser.status, "1 servers listed");
    EXPECT_FALSE(browser.entries.contains(early.address));
    EXPECT_TRUE(browser.entries.at(late.address).listed);
}

// The favourites and the history are asked by the refresh itself: the queries are taken here
// before the list's result is.
TEST_F(MasterList, ARefreshAsksTheFavouritesThenTheHistory) {
    Responder favourite;
    Responder joined;
    browser.favourites = {favourite.address, joined.address};
    browser.history = {joined.address};
    refresh_server_list(browser, backend.base());
    EXPECT_EQ(favourite.take_query(), 1001u);
    EXPECT_EQ(joined.take_query(), 1002u);
    // This server is in both lists and is asked once for each: 1002 as a favourite, 1003 from the
    // history.
    EXPECT_EQ(joined.take_query(), 1003u);
    // The entry holds the later query, and its send count is 1, not 2: a new ask starts the count
    // again.
    EXPECT_EQ(in_flight(browser.entries.at(joined.address)), asking(browser_start, 1003, 1));
    ASSERT_TRUE(take_result());
    EXPECT_EQ(browser.status, "0 servers listed");
}

// The frame's side, with results put straight on the channel.
class TakenList : public ::testing::Test {
protected:
    // Copies of a channel share one queue, so what is sent on the local copy is read through
    // browser.list_fetch. The result is there before the take, so one call has to be enough.
    void arrive(ServerListResult result) {
        Channel<ServerListResult> fetch;
        browser.list_fetch = fetch;
        ASSERT_TRUE(fetch.send(std::move(result)));
        take_server_list(browser);
        EXPECT_FALSE(browser.list_fetch.has_value());
    }

    testing::FakeClock clock;
    ServerBrowser browser = test::browser_with_socket(clock);
};

// Neither an empty channel nor one closed without a result ends the fetch or changes the status;
// only a result does.
TEST_F(TakenList, NothingYetKeepsTheFetchRunning) {
    Channel<ServerListResult> fetch;
    browser.list_fetch = fetch;
    browser.status = "getting the server list...";
    take_server_list(browser);
    fetch.close();  // a worker that ended without a word
    take_server_list(browser);
    EXPECT_TRUE(browser.list_fetch.has_value());
    EXPECT_EQ(browser.status, "getting the server list...");
}

TEST_F(TakenList, AnEmptyListClearsEveryListedMark) {
    const SocketAddress old = SocketAddress::ipv4({127, 0, 0, 1}, 9);
    ServerEntry& entry = add_entry(browser, old);
    entry.listed = true;
    ServerEntryInfo kept;
    kept.name = "kept";
    entry.info = kept;
    // A list that arrives empty is a success, unlike a failure, so it does clear the old marks.
    // The entry itself and its info stay.
    arrive(std::vector<Listed>{});
    EXPECT_EQ(browser.status, "0 servers listed");
    EXPECT_FALSE(browser.entries.at(old).listed);
    EXPECT_EQ(browser.entries.at(old).info->name, "kept");
}

TEST_F(TakenList, AnAddressListedTwiceIsAskedTwiceAndTakesTheSecondMark) {
    Responder server;
    const std::string address = socket_address_text(server.address);
    // Both records lead to one entry. The second is applied over the first, so official ends as
    // false, and the entry keeps the number of the later query, 1002.
    arrive(std::vector<Listed>{{address, true}, {address, false}});
    EXPECT_EQ(browser.status, "2 servers listed");
    EXPECT_EQ(server.take_query(), 1001u);
    EXPECT_EQ(server.take_query(), 1002u);
    const ServerEntry& entry = browser.entries.at(server.address);
    EXPECT_TRUE(entry.listed);
    EXPECT_FALSE(entry.official);
    EXPECT_EQ(entry.query_number, 1002u);
}

TEST_F(TakenList, OnlyTheFirst4096RecordsAreTaken) {
    std::vector<Listed> records;
    for (std::uint32_t i = 0; i < 5000; ++i) {
        records.push_back({fmt::format("127.0.{}.{}:{}", 1 + i / 250, 1 + i % 250, 20000 + i % 7), i % 2 == 0});
    }
    arrive(records);
    // The status still gives the full count received and says separately how many were asked.
    EXPECT_EQ(browser.status, "5000 servers listed (the first 4096 asked)");
    EXPECT_EQ(browser.entries.size(), 4096u);
    // One number is used per record taken, from the process id 1000 up to 5096.
    EXPECT_EQ(browser.query_counter, 1000u + 4096u);
    EXPECT_TRUE(browser.entries.contains(*parse_socket_address(records[4095].addr)));
    // Index 4095 is the last record taken, and index 4096 is the first one left out.
    EXPECT_FALSE(browser.entries.contains(*parse_socket_address(records[4096].addr)));
}

TEST_F(TakenList, WithoutASocketEntriesAreMadeButNothingIsAsked) {
    // No socket is given, as when opening one failed. The list is still taken and counted, but
    // sent_at stays empty, so the entry does not pass for one being asked.
    ServerBrowser without = create_server_browser({}, {}, std::nullopt, 5, clock);
    Channel<ServerListResult> fetch;
    without.list_fetch = fetch;
    ASSERT_TRUE(fetch.send(std::vector<Listed>{{"127.0.0.1:5", true}}));
    take_server_list(without);
    const ServerEntry& entry = without.entries.at(*parse_socket_address("127.0.0.1:5"));
    EXPECT_TRUE(entry.listed);
    EXPECT_FALSE(entry.sent_at.has_value());
    EXPECT_EQ(without.status, "1 servers listed");
}

}  // namespace
}  // namespace varlo
