// The browser asking servers about itself: the "getinfo" numbers, the
// answers it takes and the ones it drops, the ping, the one resend and
// giving up, against servers written in the test on loopback.

#include "varlo/browser/server_queries.hpp"

#include <array>
#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "net/handshake.hpp"
#include "net/server_query.hpp"
#include "tests/varlo/browser/browser_fixture.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using test::asking;
using test::browser_start;
using test::in_flight;
using test::poll_until_answered;
using test::Responder;

// The tests work at three levels: reading an info string alone, full round trips over loopback
// with a Responder as the server, and the intake functions fed with datagrams made by the test. A
// query stores its send time, number and send count in the entry for that address; polling then
// either takes the answer that matches or, by the age of sent_at, resends and later gives up.
// Times are browser_start plus an offset chosen by the test, so the limits are checked exactly and
// without waiting. A test takes the query from the Responder before answering, because the answer
// has to repeat its number.
std::string repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores only.
struct InfoCase {
    const char* name;
    std::string info_string;
    ServerEntryInfo expected;
};

class ServerInfoValues : public ::testing::TestWithParam<InfoCase> {};

TEST_P(ServerInfoValues, AreReadFromTheInfoString) {
    EXPECT_EQ(server_entry_info_from(GetParam().info_string), GetParam().expected);
}

// Keys without a field, such as spectators, are passed over, and "+2" reads as 2. A count that
// isn't wholly a number in range gives 0: "3x", "-1" and 4294967296, one more than 32 bits hold. A
// flag is true only for exactly "1", so "yes" and "01" are false. Names are cut to 48 characters,
// not bytes: 30 one-byte letters and 18 two-byte ones stay, 66 bytes in all, and no character is
// split.
INSTANTIATE_TEST_SUITE_P(
    ServerQueries, ServerInfoValues,
    ::testing::Values(
        InfoCase{"whole",
                 "name\\duel\\map\\q3dm17\\mode\\lgduel\\players\\+2\\max\\16\\spectators\\3\\maxspectators\\8\\tick\\"
                 "250\\netmode\\q3\\password\\1\\ranked\\1\\version\\0.1",
                 ServerEntryInfo{"duel", "q3dm17", "lgduel", "q3", "0.1", 2, 16, 250, true, true}},
        InfoCase{"long_name_unreadable_counts_other_flags",
                 "name\\" + std::string(60, 'n') + "\\players\\3x\\max\\-1\\tick\\4294967296\\ranked\\yes\\password\\01",
                 ServerEntryInfo{std::string(48, 'n'), "", "", "", "", 0, 0, 0, false, false}},
        InfoCase{"name_cut_at_characters", "name\\" + std::string(30, 'a') + repeated("\xC3\xA9", 30),
                 ServerEntryInfo{std::string(30, 'a') + repeated("\xC3\xA9", 18), "", "", "", "", 0, 0, 0, false,
                                 false}},
        InfoCase{"empty", "", ServerEntryInfo{}}),
    [](const auto& item) { return std::string(item.param.name); });

class ServerQueries : public ::testing::Test {
protected:
    testing::FakeClock clock;
    ServerBrowser browser = test::browser_with_socket(clock);
};

TEST_F(ServerQueries, SendTheNextNumberAtTheClocksNowKeepingTheOldAnswer) {
    Responder server;
    // The entry is filled as if an earlier query had been answered, so that the checks below can
    // tell whether a new query wipes it.
    ServerEntry& old = add_entry(browser, server.address);
    ServerEntryInfo kept;
    kept.name = "kept";
    old.info = kept;
    old.ping = 20ms;
    old.listed = true;
    clock.advance(3ms);  // the frame's time stamp is older than the send
    query_server_info(browser, server.address);
    EXPECT_EQ(server.take_query(), 1001u);
    const ServerEntry& entry = browser.entries.at(server.address);
    // The send time is read from the clock at the send. Taking the frame's older time stamp would
    // add these 3 ms to the ping.
    EXPECT_EQ(in_flight(entry), asking(browser_start + 3ms, 1001, 1));
    // The old answer stays in place while the new one is awaited, so asking again doesn't blank
    // what is already known.
    EXPECT_EQ(entry.info->name, "kept");
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(20ms));
    EXPECT_TRUE(entry.listed);
}

TEST_F(ServerQueries, CounterWrapsAndNothingHappensWithoutASocket) {
    // The largest 32-bit value, so the next number is 0. That number is as good as any other,
    // because sent_at and not the number tells whether a query is in flight.
    browser.query_counter = 4294967295u;
    Responder server;
    query_server_info(browser, server.address);
    EXPECT_EQ(server.take_query(), 0u);
    EXPECT_EQ(browser.entries.at(server.address).query_number, 0u);

    ServerBrowser without = create_server_browser({}, {}, std::nullopt, 5, clock);
    query_server_info(without, server.address);
    // Without a socket the call leaves no trace: no entry is made and no number is used up.
    EXPECT_TRUE(without.entries.empty());
    EXPECT_EQ(without.query_counter, 5u);
}

// "info 7" and nothing more still answers: texts empty, numbers 0, flags
// false, and the ping counts from the send to the frame that took it.
TEST_F(ServerQueries, AnAnswerWithoutAnInfoStringFillsTheDefaults) {
    Responder server;
    query_server_info(browser, server.address);
    const std::optional<std::uint32_t> number = server.take_query();
    ASSERT_TRUE(number.has_value());
    // Sent straight through the socket, so that the packet ends right after the number.
    ASSERT_TRUE(server.socket.send_to(server.asker, connectionless_packet(fmt::format("info {}", *number))));
    const ServerEntry& entry = poll_until_answered(browser, server.address, browser_start + 7ms);
    // The info is present and equal to the defaults, which differs from no info at all, the state
    // of a server that hasn't answered.
    EXPECT_EQ(entry.info, ServerEntryInfo{});
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(7ms));
    EXPECT_FALSE(entry.sent_at.has_value());
    EXPECT_EQ(entry.sends, 1u);
}

// The first query is lost; the resend, once more than a second has passed,
// is answered, and the ping counts from the resend.
TEST_F(ServerQueries, AnswerToTheResendCountsFromTheResend) {
    Responder server;
    query_server_info(browser, server.address);
    const std::optional<std::uint32_t> first = server.take_query();
    ASSERT_TRUE(first.has_value());

    poll_server_queries(browser, browser_start + 1s);  // exactly a second: not yet
    EXPECT_EQ(in_flight(browser.entries.at(server.address)), asking(browser_start, *first, 1));
    // The limit is strictly more than one second, so a single nanosecond past it is enough.
    const Instant resent = browser_start + 1s + 1ns;
    poll_server_queries(browser, resent);
    // The resend keeps the number and moves the send time, so an answer to either send would
    // match, and the ping counts from the later one.
    EXPECT_EQ(in_flight(browser.entries.at(server.address)), asking(resent, *first, 2));
    EXPECT_EQ(server.take_query(), first);

    server.answer(*first, "name\\second try\\players\\1");
    const ServerEntry& entry = poll_until_answered(browser, server.address, resent + 50ms);
    EXPECT_EQ(entry.info->name, "second try");
    EXPECT_EQ(entry.info->players, 1u);
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(50ms));
    EXPECT_FALSE(entry.sent_at.has_value());
}

TEST_F(ServerQueries, GiveUpASecondAfterTheResendKeepingTheOldAnswer) {
    Responder server;
    ServerEntry& entry = add_entry(browser, server.address);
    ServerEntryInfo earlier;
    earlier.name = "earlier";
    entry.info = earlier;
    entry.ping = 20ms;
    query_server_info(browser, server.address);
    // ask_again() is called directly, so only the timing is at work and no datagram is read. The
    // resend at 1001 ms restarts the wait: at 2001 ms exactly 1000 ms have passed and nothing
    // happens, while at 2002 ms it is 1001 ms and, with two sends made, the query is dropped.
    ask_again(browser, browser_start + 1001ms);
    ask_again(browser, browser_start + 2001ms);  // a second after the resend: not yet over
    EXPECT_EQ(entry.sends, 2u);
    EXPECT_TRUE(entry.sent_at.has_value());
    ask_again(browser, browser_start + 2002ms);
    EXPECT_FALSE(entry.sent_at.has_value());
    EXPECT_EQ(entry.info->name, "earlier");
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(20ms));
    // Both the first send and the resend reached the server, which kept silent.
    ASSERT_TRUE(server.take_query().has_value());
    ASSERT_TRUE(server.take_query().has_value());
}

// Only the address asked, with its number in flight, counts: an older
// number, another port and a repeated answer are dropped.
TEST_F(ServerQueries, TakeOnlyTheAnswerWithTheNumberInFlight) {
    Responder server;
    Responder other_port;
    query_server_info(browser, server.address);
    // The second query replaces the number in flight, so the first number is out of date from here
    // on.
    query_server_info(browser, server.address);  // two in one frame
    const std::optional<std::uint32_t> first = server.take_query();
    const std::optional<std::uint32_t> second = server.take_query();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*second, *first + 1);
    // This server was never asked, so it is given the browser's address to send its answer to.
    other_port.asker = server.asker;

    server.answer(*first, "name\\one less");
    other_port.answer(*second, "name\\impostor");
    poll_server_queries(browser, browser_start + 10ms);
    // Whatever has arrived by now, only the right answer may count.
    const ServerEntry& entry = browser.entries.at(server.address);
    EXPECT_FALSE(entry.info.has_value());
    EXPECT_TRUE(entry.sent_at.has_value());

    server.answer(*second, "name\\first");
    // The first answer ends the query, so this repeat finds nothing in flight, whether it is read
    // in the same frame or in the later one at 40 ms.
    server.answer(*second, "name\\second");
    poll_until_answered(browser, server.address, browser_start + 30ms);
    EXPECT_EQ(entry.info->name, "first");
    poll_server_queries(browser, browser_start + 40ms);
    EXPECT_EQ(entry.info->name, "first");
    EXPECT_EQ(entry.ping, std::chrono::nanoseconds(30ms));
    // An answer from an address that was never asked doesn't create an entry.
    EXPECT_FALSE(browser.entries.contains(other_port.address));
}

TEST_F(ServerQueries, AskIpv6AndIpv4ServersFromTheOneSocket) {
    Responder v4;
    std::array<std::uint8_t, 16> loopback6{};
    // Fifteen zero bytes and a 1 make ::1, the IPv6 loopback address.
    loopback6[15] = 1;
    Result<UdpSocket> v6_socket = UdpSocket::bind(SocketAddress::ipv6(loopback6, 0));
    // Port 0 lets the system pick a free port. A machine without IPv6 skips the test rather than
    // failing it.
    if (!v6_socket) GTEST_SKIP() << "no IPv6 loopback here: " << v6_socket.error();
    ASSERT_TRUE(v6_socket->set_non_blocking().has_value());
    Responder v6(std::move(*v6_socket));

    query_server_info(browser, v6.address);
    query_server_info(browser, v4.address);
    const std::optional<std::uint32_t> v6_number = v6.take_query();
    const std::optional<std::uint32_t> v4_number = v4.take_query();
    ASSERT_TRUE(v6_number && v4_number);
    // Both answers are on their way before the first poll, so one frame may read them both and in
    // either order; the address of each decides which entry it fills.
    v6.answer(*v6_number, "name\\six");
    v4.answer(*v4_number, "name\\four");
    EXPECT_EQ(poll_until_answered(browser, v6.address, browser_start + 5ms).info->name, "six");
    EXPECT_EQ(poll_until_answered(browser, v4.address, browser_start + 5ms).info->name, "four");
}

// Without IPv6 on the socket the send fails, yet the server is asked,
// resent once and given up like one that never answers.
TEST(ServerQueriesIpv4Only, AnIpv6ServerIsGivenUpLikeASilentOne) {
    testing::FakeClock clock;
    ServerBrowser browser = test::browser_with_socket(clock, true);
    std::array<std::uint8_t, 16> loopback6{};
    loopback6[15] = 1;
    const SocketAddress address = SocketAddress::ipv6(loopback6, 27999);
    query_server_info(browser, address);
    // The entry is filled in although the send failed, and that is what lets the usual resend and
    // give-up run their course.
    EXPECT_EQ(in_flight(browser.entries.at(address)), asking(browser_start, 1001, 1));
    poll_server_queries(browser, browser_start + 1001ms);
    EXPECT_EQ(in_flight(browser.entries.at(address)), asking(browser_start + 1001ms, 1001, 2));
    // The resend was at 1001 ms, so 1001 ms have passed again, just over the limit.
    poll_server_queries(browser, browser_start + 2002ms);
    EXPECT_EQ(in_flight(browser.entries.at(address)), std::nullopt);
    EXPECT_FALSE(browser.entries.at(address).info.has_value());
}

// Builds the state that a first query leaves behind, sent at browser_start, but with no socket and
// without moving the counter. That is enough for the intake functions, which get their datagrams
// from the test.
ServerBrowser browser_asking(const SocketAddress& address, std::uint32_t number) {
    ServerBrowser browser;
    ServerEntry& entry = add_entry(browser, address);
    entry.sent_at = browser_start;
    entry.query_number = number;
    entry.sends = 1;
    return browser;
}

// A source that always has another datagram: the frame still ends.
TEST(ServerQueriesIntake, ReadAtMost256DatagramsAFrame) {
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20011);
    // Each datagram carries the count of reads so far as its number, so only read 257 answers this
    // query, the first one past the limit of a frame.
    ServerBrowser browser = browser_asking(address, 257);
    std::uint32_t reads = 0;
    const DatagramReceive flood = [&](std::span<std::uint8_t> buffer) -> Received {
        ++reads;
        // If the limit were ever lost, this ends the loop, and the test fails on the count instead
        // of running for ever.
        if (reads > 10'000) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
        const std::vector<std::uint8_t> datagram = info_packet(reads, "name\\x");
        std::copy(datagram.begin(), datagram.end(), buffer.begin());
        return ReceivedDatagram{datagram.size(), address};
    };
    take_info_answers(browser, flood, browser_start);
    EXPECT_EQ(reads, 256u);
    EXPECT_FALSE(browser.entries.at(address).info.has_value());  // answer 257 waits
    take_info_answers(browser, flood, browser_start + 4ms);
    // The second frame reads 257 to 512: the answer is its first datagram, and reading goes on to
    // the limit all the same.
    EXPECT_EQ(reads, 512u);
    EXPECT_TRUE(browser.entries.at(address).info.has_value());
}

TEST(ServerQueriesIntake, ReadPastConnectionResetsAndStopAtOtherErrors) {
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20012);
    // A UDP socket can report a reset because an earlier send reached a closed port, as Windows
    // does. One dead server must not hold up the answers queued behind that report, whereas the
    // other two failures end the frame's reading.
    for (const ReceiveFailure::Kind first :
         {ReceiveFailure::Kind::ConnectionReset, ReceiveFailure::Kind::Other, ReceiveFailure::Kind::TooLong}) {
        ServerBrowser browser = browser_asking(address, 7);
        std::deque<Received> waiting;
        waiting.push_back(std::unexpected(ReceiveFailure{first, "refused"}));
        // Only the address matters here; the bytes and the size are filled in when the datagram is
        // handed out, as the buffer isn't known before.
        waiting.push_back(ReceivedDatagram{0, address});
        const std::vector<std::uint8_t> answer = info_packet(7, "name\\x");
        take_info_answers(
            browser,
            [&](std::span<std::uint8_t> buffer) -> Received {
                if (waiting.empty()) return std::unexpected(ReceiveFailure{ReceiveFailure::Kind::WouldBlock, ""});
                // Copied out before pop_front(), which destroys the element.
                Received next = waiting.front();
                waiting.pop_front();
                if (next) {
                    std::copy(answer.begin(), answer.end(), buffer.begin());
                    next->size = answer.size();
                }
                return next;
            },
            browser_start);
        EXPECT_EQ(browser.entries.at(address).info.has_value(), first == ReceiveFailure::Kind::ConnectionReset);
    }
}

TEST(ServerQueriesIntake, IgnoreDatagramsThatAreNoAnswer) {
    const SocketAddress address = SocketAddress::ipv4({127, 0, 0, 1}, 20013);
    std::vector<std::uint8_t> not_connectionless = info_packet(7, "name\\x");
    not_connectionless[0] = 1;
    std::vector<std::uint8_t> not_utf8 = info_packet(7, "name\\x");
    // The byte 0xFF never occurs in UTF-8, so the text as a whole is invalid although its start is
    // a proper answer.
    not_utf8.back() = 0xFF;
    // Each datagram breaks one rule: nothing in it, a damaged header, invalid text, a letter after
    // the number, a longer command word, another number, a negative one, and 4294967303, which is
    // 2^32 + 7 and would pass for 7 if it were cut to 32 bits.
    for (const std::vector<std::uint8_t>& datagram :
         {std::vector<std::uint8_t>{}, not_connectionless, not_utf8, connectionless_packet("info 7x name\\x"),
          connectionless_packet("infos 7 name\\x"), connectionless_packet("info 6 name\\x"),
          connectionless_packet("info -7 name\\x"), connectionless_packet("info 4294967303 name\\x")}) {
        ServerBrowser browser = browser_asking(address, 7);
        take_info_answer(browser, datagram, address, browser_start);
        EXPECT_FALSE(browser.entries.at(address).info.has_value());
        // A rejected datagram leaves the query in flight, so the right answer can still be taken
        // after it.
        EXPECT_TRUE(browser.entries.at(address).sent_at.has_value());
    }
    ServerBrowser browser = browser_asking(address, 7);
    take_info_answer(browser, connectionless_packet("info +7"), address, browser_start + 1ms);
    EXPECT_EQ(browser.entries.at(address).info, ServerEntryInfo{});
    // The port is the same but the host differs, and the unknown address gets no entry.
    take_info_answer(browser, connectionless_packet("info 7 name\\x"), SocketAddress::ipv4({127, 0, 0, 2}, 20013),
                     browser_start);
    EXPECT_EQ(browser.entries.size(), 1u);
}

}  // namespace
}  // namespace varlo
