/*
 * Runs the server browser's list and reply handling against a known clock. Some tests send real
 * datagrams over loopback: the browser queries a Responder, which reads the query number and
 * answers with an info string, and the test then reads answers until the entry is filled. Others
 * have no socket and hand the browser datagrams directly or through a scripted receive function,
 * so that order, errors and endless input can be chosen. What is checked is mostly the entry: its
 * info, its ping and the query still in flight.
 */
#include "varlo/main/browser_replies.hpp"

#include <array>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/text.hpp"
#include "net/server_address.hpp"

#include "net/handshake.hpp"
#include "net/query_socket.hpp"
#include "net/server_query.hpp"
#include "tests/net/loopback.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::bound_loopback_socket;
using test::receive_waiting;

// The times handed to the browser are this moment plus an offset, so resend limits and pings come
// out exact however slowly the test runs.
const Instant start = Instant{} + 1h;

// The counter starts at 1000, so the first query from this browser carries 1001. Without a socket
// there is no browser to return, so the failure is recorded and the process ends.
ServerBrowser browser_with_socket() {
    std::optional<UdpSocket> socket = open_query_socket();
    if (!socket) {
        ADD_FAILURE() << "no query socket";
        std::abort();
    }
    return create_server_browser({}, {}, std::move(socket), 1000);
}

// A server written in the test: it takes one query and may answer it.
struct Responder {
    // Must stay declared before address, whose initialiser asks this socket for the port it was
    // bound to.
    UdpSocket socket = bound_loopback_socket();
    SocketAddress address = *socket.local_address();
    // Filled by take_query and used by answer, so a query has to be taken before answering, unless
    // a test copies the asker from another Responder.
    SocketAddress asker{};

    // The number of the next query that arrives, none when none came.
    std::optional<std::uint32_t> take_query() {
        std::array<std::uint8_t, 2048> buffer{};
        Received received = receive_waiting(socket, buffer);
        if (!received) return std::nullopt;
        asker = received->from;
        // The text starts after the one header byte. Skipping the eight characters of "getinfo "
        // then leaves the number as the first word, and whatever follows that word isn't looked
        // at.
        const std::string text(buffer.begin() + 1, buffer.begin() + static_cast<std::ptrdiff_t>(received->size));
        EXPECT_EQ(received->size, getinfo_size);
        const std::string_view word = first_word(std::string_view(text).substr(std::string_view("getinfo ").size()));
        return read_u32_word(word);
    }

    void answer(std::uint32_t number, std::string_view info) const {
        // ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper:
        // the test itself goes on.
        ASSERT_TRUE(socket.send_to(asker, info_packet(number, info)).has_value());
    }
};

// Reads answers at `now` until the entry of `address` has info, or for at
// most five seconds: loopback delivery is normally immediate.
const ServerEntry& read_until_answered(ServerBrowser& browser, const SocketAddress& address, Instant now) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!browser.entries.at(address).server_info && std::chrono::steady_clock::now() < deadline) {
        read_info_answers(browser, now);
        if (!browser.entries.at(address).server_info) std::this_thread::sleep_for(1ms);
    }
    return browser.entries.at(address);
}

// Repeats a whole string, needed for characters of more than one byte, which the count-and-char
// constructor of std::string can't build. Zero times gives an empty string.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

struct InfoCase {
    // Becomes part of the test's name, so it has to be unique in the suite and made of letters,
    // digits and underscores.
    const char* name;
    std::string info_string;
    ServerInfo expected;
};

class ServerInfoValues : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ServerInfoValues, AreReadFromTheInfoString) {
    EXPECT_EQ(server_info_from(GetParam().info_string), GetParam().expected);
}

// "+2" reads as 2, and the two spectator keys have no field to go to. "x", "-1" and 4294967296,
// one above the 32-bit maximum, all read as 0, and a flag is set by exactly "1", not by "yes" or
// "01". The name limit is 48 characters, not bytes: 30 one-byte letters leave room for 18 two-byte
// ones, 66 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    BrowserReplies, ServerInfoValues,
    ::testing::Values(
        InfoCase{"whole",
                 "name\\duel\\map\\q3dm17\\mode\\lgduel\\players\\+2\\max\\16\\spectators\\3\\maxspectators\\8\\tick\\"
                 "250\\netmode\\q3\\password\\1\\ranked\\1\\version\\0.1",
                 ServerInfo{"duel", "q3dm17", "lgduel", "q3", "0.1", 2, 16, 250, true, true}},
        InfoCase{"long_name_unreadable_counts_other_flags",
                 "name\\" + std::string(60, 'n') + "\\players\\x\\max\\-1\\tick\\4294967296\\ranked\\yes\\password\\01",
                 ServerInfo{std::string(48, 'n'), "", "", "", "", 0, 0, 0, false, false}},
        InfoCase{"name_cut_at_characters", "name\\" + std::string(30, 'a') + repeated("\xC3\xA9", 30),
                 ServerInfo{std::string(30, 'a') + repeated("\xC3\xA9", 18), "", "", "", "", 0, 0, 0, false, false}},
        InfoCase{"empty", "", ServerInfo{}}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(BrowserReplies, TakeTheOneListResultIntoTheEntries) {
    ServerBrowser browser = browser_with_socket();
    const SocketAddress old_address = SocketAddress::ipv4({127, 0, 0, 1}, 9);
    // This address isn't in the list sent below, so its entry must stay but lose the listed mark.
    browser.entries[old_address].listed = true;
    Channel<ServerListResult> fetch;
    // Both channel objects share one queue: what the test sends on its own is received through the
    // browser's copy.
    browser.list_fetch = fetch;

    take_server_list(browser, start);  // nothing came yet
    EXPECT_TRUE(browser.list_fetch.has_value());
    EXPECT_EQ(browser.status, "");

    std::vector<Listed> list;
    for (std::uint16_t port = 20001; port <= 20009; ++port) {
        // Nine servers, of which the four with an even port are official.
        list.push_back(Listed{fmt::format("127.0.0.1:{}", port), port % 2 == 0});
    }
    // Placed between ports 20004 and 20005, so the servers after it show that an unreadable
    // address is skipped without ending the loop or using up a query number.
    list.insert(list.begin() + 4, Listed{"not an address", true});
    ASSERT_TRUE(fetch.send(list));
    const std::uint32_t counter = browser.query_counter;
    take_server_list(browser, start);

    EXPECT_FALSE(browser.list_fetch.has_value());
    // The status counts the ten rows received, the unreadable one included, while the entries
    // gained only nine.
    EXPECT_EQ(browser.status, "10 servers listed");
    EXPECT_EQ(browser.entries.size(), 10u);  // nine listed and the old one
    EXPECT_FALSE(browser.entries.at(old_address).listed);
    // Numbers are given out in list order, one for each address that parses: port 20001 gets 1001,
    // and port 20009 gets 1009.
    std::uint32_t number = counter;
    for (const Listed& listed : list) {
        const std::optional<SocketAddress> address = parse_socket_address(listed.addr);
        if (!address) continue;
        const ServerEntry& entry = browser.entries.at(*address);
        EXPECT_TRUE(entry.listed);
        EXPECT_EQ(entry.official, listed.official);
        EXPECT_EQ(entry.query, (QueryInFlight{start, ++number, 1})) << listed.addr;
    }
    EXPECT_EQ(browser.query_counter, counter + 9);
}

TEST(BrowserReplies, ShowAFailedFetchAndKeepAFetchThatSentNothing) {
    ServerBrowser browser = browser_with_socket();
    browser.status = "fetching";
    Channel<ServerListResult> fetch;
    browser.list_fetch = fetch;
    // Closed with nothing sent, so there is neither a list nor an error to take, and both the
    // fetch and its status have to stay as they were.
    fetch.close();
    take_server_list(browser, start);  // a closed channel counts as empty
    EXPECT_TRUE(browser.list_fetch.has_value());
    EXPECT_EQ(browser.status, "fetching");

    Channel<ServerListResult> failing;
    browser.list_fetch = failing;
    ASSERT_TRUE(failing.send(failure("can't reach the varlo backend")));
    take_server_list(browser, start);
    // A failure is a result too: it ends the fetch just as a list does, and its text becomes the
    // status.
    EXPECT_FALSE(browser.list_fetch.has_value());
    EXPECT_EQ(browser.status, "can't reach the varlo backend");
    EXPECT_TRUE(browser.entries.empty());
}

TEST(BrowserReplies, QueryCounterWrapsAndNothingHappensWithoutASocket) {
    ServerBrowser browser = browser_with_socket();
    // The highest 32-bit value: adding one wraps to 0, which is used as a query number like the
    // others.
    browser.query_counter = 4294967295u;
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20010);
    ServerInfo kept;
    kept.name = "kept";
    browser.entries[address].server_info = kept;
    query_server_info(browser, address, start);
    EXPECT_EQ(browser.entries.at(address).query, (QueryInFlight{start, 0, 1}));
    // A new query leaves the earlier info in place while its answer is awaited.
    EXPECT_EQ(browser.entries.at(address).server_info->name, "kept");

    // With no socket the query is dropped before it changes anything: no entry is made and the
    // counter stays at 5.
    ServerBrowser without = create_server_browser({}, {}, std::nullopt, 5);
    query_server_info(without, address, start);
    EXPECT_TRUE(without.entries.empty());
    EXPECT_EQ(without.query_counter, 5u);
}

// The first query is lost; the second, sent once more than a second has
// passed, is answered, and the ping counts from that second send.
TEST(BrowserReplies, AnswerToTheSecondQueryAfterTheFirstWasLost) {
    ServerBrowser browser = browser_with_socket();
    Responder server;
    query_server_info(browser, server.address, start);
    const std::optional<std::uint32_t> first = server.take_query();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, 1001u);

    ask_again(browser, start + 1s);  // exactly a second: not yet
    EXPECT_EQ(browser.entries.at(server.address).query, (QueryInFlight{start, 1001, 1}));
    const Instant resent = start + 1s + 1ns;
    ask_again(browser, resent);
    // The resend keeps number 1001 and changes just the send time and the count, so an answer to
    // either send would match.
    EXPECT_EQ(browser.entries.at(server.address).query, (QueryInFlight{resent, 1001, 2}));
    EXPECT_EQ(server.take_query(), first);

    server.answer(*first, "name\\second try\\players\\1");
    // Read 50 ms after the resend. A ping counted from the first send would come out above a
    // second.
    const ServerEntry& entry = read_until_answered(browser, server.address, resent + 50ms);
    ASSERT_TRUE(entry.server_info.has_value());
    EXPECT_EQ(entry.server_info->name, "second try");
    EXPECT_EQ(entry.server_info->players, 1u);
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(50ms));
    EXPECT_FALSE(entry.query.has_value());
}

TEST(BrowserReplies, GiveUpAfterTheSecondSendKeepingTheOldAnswer) {
    ServerBrowser browser = browser_with_socket();
    Responder server;
    // Used until the end of the test, so the queries in between must not move or replace the
    // entry.
    ServerEntry& entry = browser.entries[server.address];
    entry.server_info.emplace().name = "earlier";
    entry.ping = 20ms;
    query_server_info(browser, server.address, start);
    // 1001 ms after the first send is more than a second, so the query goes out again and the next
    // wait counts from here.
    ask_again(browser, start + 1001ms);
    ask_again(browser, start + 2001ms);  // 1 s after the resend: not yet over
    EXPECT_EQ(entry.query->count, 2u);
    // Now 1001 ms have passed since the resend and the count is already 2, so the query is dropped
    // instead of sent a third time.
    ask_again(browser, start + 2002ms);
    EXPECT_FALSE(entry.query.has_value());
    EXPECT_EQ(entry.server_info->name, "earlier");
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(20ms));
    // Neither query was read until now; both sends were waiting in the server's socket.
    ASSERT_TRUE(server.take_query().has_value());
    ASSERT_TRUE(server.take_query().has_value());
}

// Only the address asked, with the number asked, counts; the first of two
// answers wins.
TEST(BrowserReplies, IgnoreAnswersFromAnotherPortAndRepeatedAnswers) {
    ServerBrowser browser = browser_with_socket();
    Responder server;
    Responder other_port;
    query_server_info(browser, server.address, start);
    const std::optional<std::uint32_t> number = server.take_query();
    ASSERT_TRUE(number.has_value());
    // This responder never took a query, so it has to be told where the browser is.
    other_port.asker = server.asker;

    // The wrong port and the wrong number go out ahead of the right answer, so accepting either
    // would leave its name in the entry.
    other_port.answer(*number, "name\\impostor");
    server.answer(*number + 1, "name\\wrong number");
    server.answer(*number, "name\\first");
    server.answer(*number, "name\\second");
    const ServerEntry& entry = read_until_answered(browser, server.address, start + 30ms);
    ASSERT_TRUE(entry.server_info.has_value());
    EXPECT_EQ(entry.server_info->name, "first");
    // Reads what is still waiting, at a later time. The query was closed by the first answer, so
    // neither the name nor the 30 ms ping may change.
    read_info_answers(browser, start + 40ms);
    EXPECT_EQ(entry.server_info->name, "first");
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(30ms));
    // An answer from an address that was never asked must not create an entry.
    EXPECT_FALSE(browser.entries.contains(other_port.address));
}

TEST(BrowserReplies, AskIpv6AndIpv4ServersFromTheOneSocket) {
    ServerBrowser browser = browser_with_socket();
    Responder v4;
    std::array<std::uint8_t, 16> loopback6{};
    // Fifteen zero bytes and a final 1 are the IPv6 loopback address, ::1.
    loopback6[15] = 1;
    Result<UdpSocket> v6_socket = UdpSocket::bind(SocketAddress::ipv6(loopback6, 0));
    // Skips the whole test, the IPv4 half included, on a machine that can't bind this address.
    if (!v6_socket) GTEST_SKIP() << "no IPv6 loopback here: " << v6_socket.error();
    ASSERT_TRUE(v6_socket->set_non_blocking().has_value());
    // Naming the fields replaces their default initialisers, so no IPv4 socket is opened. Port 0
    // let the system choose a port, so the address is read back from the socket afterwards.
    Responder v6{.socket = std::move(*v6_socket), .address = {}, .asker = {}};
    v6.address = *v6.socket.local_address();

    query_server_info(browser, v6.address, start);
    query_server_info(browser, v4.address, start);
    const std::optional<std::uint32_t> v6_number = v6.take_query();
    const std::optional<std::uint32_t> v4_number = v4.take_query();
    ASSERT_TRUE(v6_number && v4_number);
    v6.answer(*v6_number, "name\\six");
    v4.answer(*v4_number, "name\\four");
    EXPECT_EQ(read_until_answered(browser, v6.address, start + 5ms).server_info->name, "six");
    // The call before may already have read this answer, as both arrive on one socket. In that
    // case the entry has its info and this returns at once.
    EXPECT_EQ(read_until_answered(browser, v4.address, start + 5ms).server_info->name, "four");
}

// A source that always has another datagram: the frame still ends.
TEST(BrowserReplies, ReadAtMost256DatagramsAFrame) {
    ServerBrowser browser = create_server_browser({}, {}, std::nullopt, 0);
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20011);
    // The source numbers its datagrams from 1, so the one that matches is the 257th, the first
    // beyond a single frame's limit.
    browser.entries[address].query = QueryInFlight{start, 257, 1};
    std::uint32_t reads = 0;
    const DatagramReceive flood = [&](std::span<std::uint8_t> buffer) -> Received {
        ++reads;
        // Ends the test with a failed count instead of a hang if the reading had no limit.
        if (reads > 10'000) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
        const std::vector<std::uint8_t> datagram = info_packet(reads, "name\\x");
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        return ReceivedDatagram{datagram.size(), address};
    };
    read_info_answers(browser, flood, start);
    EXPECT_EQ(reads, 256u);
    EXPECT_FALSE(browser.entries.at(address).server_info.has_value());  // answer 257 waits
    read_info_answers(browser, flood, start + 4ms);
    // The match is the first of these 256 reads. The other 255 are no longer wanted but are still
    // read and counted.
    EXPECT_EQ(reads, 512u);
    EXPECT_TRUE(browser.entries.at(address).server_info.has_value());
}

TEST(BrowserReplies, ReadPastConnectionResetsAndStopAtOtherErrors) {
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20012);
    // On a UDP socket a reset reports that an earlier send found no one at its port. It says
    // nothing about the datagrams behind it, so reading must go on; another error ends the frame's
    // reading.
    for (const ReceiveFailure::Kind first : {ReceiveFailure::Kind::ConnectionReset, ReceiveFailure::Kind::Other}) {
        ServerBrowser browser = create_server_browser({}, {}, std::nullopt, 0);
        browser.entries[address].query = QueryInFlight{start, 7, 1};
        std::deque<Received> waiting;
        waiting.push_back(std::unexpected(ReceiveFailure{first, "refused"}));
        // Size 0 is filled in when the datagram is handed out, together with its bytes.
        waiting.push_back(ReceivedDatagram{0, address});
        const std::vector<std::uint8_t> answer = info_packet(7, "name\\x");
        read_info_answers(
            browser,
            [&](std::span<std::uint8_t> buffer) -> Received {
                if (waiting.empty()) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
                Received next = waiting.front();
                waiting.pop_front();
                if (next) {
                    std::copy(answer.begin(), answer.end(), buffer.begin());
                    next->size = answer.size();
                }
                return next;
            },
            start);
        // After the reset the answer is read; after the other error it is left in the queue and
        // the entry stays without info.
        EXPECT_EQ(browser.entries.at(address).server_info.has_value(), first == ReceiveFailure::Kind::ConnectionReset);
    }
}

TEST(BrowserReplies, IgnoreDatagramsThatAreNoAnswer) {
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20013);
    std::vector<std::uint8_t> not_connectionless = info_packet(7, "name\\x");
    // Spoils the header byte alone, so the text behind it would still be a matching answer.
    not_connectionless[0] = 1;
    for (const std::vector<std::uint8_t>& datagram :
         {std::vector<std::uint8_t>{}, not_connectionless, connectionless_packet("info 7x name\\x"),
          connectionless_packet("infos 7 name\\x"), connectionless_packet("info 8 name\\x")}) {
        // A new browser for each datagram, so that each one meets a query that is still open.
        ServerBrowser browser = create_server_browser({}, {}, std::nullopt, 0);
        browser.entries[address].query = QueryInFlight{start, 7, 1};
        take_info_answer(browser, datagram, address, start);
        EXPECT_FALSE(browser.entries.at(address).server_info.has_value());
        // A rejected datagram leaves the query in flight, so the real answer can still be taken.
        EXPECT_TRUE(browser.entries.at(address).query.has_value());
    }
    ServerBrowser browser = create_server_browser({}, {}, std::nullopt, 0);
    browser.entries[address].query = QueryInFlight{start, 7, 1};
    take_info_answer(browser, connectionless_packet("info +7"), address, start + 1ms);
    // "+7" reads as 7, and a missing info string still counts as an answer: the entry gets info
    // with default values, not none.
    EXPECT_EQ(browser.entries.at(address).server_info, ServerInfo{});
    // The right number from another address: it must not add an entry for that address.
    take_info_answer(browser, connectionless_packet("info 7 name\\x"), SocketAddress::ipv4({127, 0, 0, 2}, 20013),
                     start);
    EXPECT_EQ(browser.entries.size(), 1u);
}

}  // namespace
}  // namespace varlo
