// Which servers the browser shows and in what order: the filters against
// tables of servers, the sort keys and their order, the history tab's own
// order and the mode and tick choices.

#include "varlo/browser/browser_filters.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace varlo {
namespace {

using namespace std::chrono_literals;

// The servers share the loopback address and differ by port, so a test can name each by a single
// number.
SocketAddress server(std::uint16_t port) { return SocketAddress::ipv4({127, 0, 0, 1}, port); }

// The values the filter tests start from. One player of two is neither empty nor full, so a case
// has to change just one field to cross a limit.
ServerEntryInfo info_named(std::string name) {
    ServerEntryInfo info;
    info.name = std::move(name);
    info.map = "dm17";
    info.mode = "lgduel";
    info.netmode = "q3";
    info.players = 1;
    info.max_players = 2;
    info.tick = 250;
    return info;
}

// A browser on the community tab whose servers are listed in the order
// given, which is the table's order; each is a favourite too.
class Filters : public ::testing::Test {
protected:
    // Without info the entry's info stays unset, and a server has a ping of 10 ms unless the test
    // passes none. The returned reference may be kept while more servers are added, because
    // entries do not move.
    ServerEntry& listed(std::uint16_t port, std::optional<ServerEntryInfo> info,
                        std::optional<std::chrono::nanoseconds> ping = 10ms) {
        ServerEntry& entry = add_entry(browser, server(port));
        entry.listed = true;
        if (info) entry.info = std::move(*info);
        entry.ping = ping;
        browser.favourites.push_back(server(port));
        return entry;
    }

    // The list as the browser would draw it, filtered and sorted, cut down to the port numbers.
    std::vector<std::uint16_t> shown_ports() {
        std::vector<std::uint16_t> ports;
        for (const SocketAddress& address : visible_servers(browser)) ports.push_back(address.port);
        return ports;
    }

    ServerBrowser browser = [] {
        ServerBrowser made;
        made.source = ServerSource::community;
        return made;
    }();
};

TEST_F(Filters, MaxPingCountsWholeMillisecondsAndNoPingFails) {
    // 50.9 ms counts as 50 whole milliseconds and passes a limit of 50, while 51 does not.
    listed(1, info_named("a"), 50900us);
    listed(2, info_named("b"), 51ms);
    listed(3, info_named("c"), std::nullopt);
    browser.filters.max_ping = 50;
    EXPECT_TRUE(server_passes_filters(browser, false, server(1)));
    EXPECT_FALSE(server_passes_filters(browser, false, server(2)));
    EXPECT_FALSE(server_passes_filters(browser, false, server(3)));
}

TEST_F(Filters, TheMapFilterIgnoresCaseOnBothSides) {
    ServerEntryInfo lower = info_named("a");
    ServerEntryInfo upper = info_named("b");
    upper.map = "DM17";
    listed(1, lower);
    listed(2, upper);
    ServerEntryInfo other = info_named("c");
    other.map = "aggressor";
    listed(3, other);
    // The text matches a part of the map's name, with either side in any case: dm17 and DM17 both
    // hold it, aggressor does not.
    browser.filters.map_text = "DM";
    EXPECT_TRUE(server_passes_filters(browser, false, server(1)));
    EXPECT_TRUE(server_passes_filters(browser, false, server(2)));
    EXPECT_FALSE(server_passes_filters(browser, false, server(3)));
}

// One filter against one server: the first function sets the filter, the second alters the default
// server. The name becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
struct FilterCase {
    const char* name;
    std::function<void(BrowserFilters&)> set;
    std::function<void(ServerEntryInfo&)> server;
    bool passes;
};

// The parameter comes in through the interface class because the fixture is already a test; a
// second test base would clash with it.
class EachFilter : public Filters, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(EachFilter, DecidesAlone) {
    ServerEntryInfo info = info_named("a");
    GetParam().server(info);
    listed(1, info);
    GetParam().set(browser.filters);
    EXPECT_EQ(server_passes_filters(browser, false, server(1)), GetParam().passes);
}

// Modes are compared exactly, unlike map names, so LGDUEL does not find lgduel. The cases with an
// empty second function rely on the defaults: 1 of 2 players, 250 ticks, netmode q3 and not
// ranked.
INSTANTIATE_TEST_SUITE_P(
    Filters, EachFilter,
    ::testing::Values(
        FilterCase{"mode_case_differs", [](BrowserFilters& f) { f.mode = "LGDUEL"; }, [](ServerEntryInfo&) {}, false},
        FilterCase{"mode_equal", [](BrowserFilters& f) { f.mode = "lgduel"; }, [](ServerEntryInfo&) {}, true},
        FilterCase{"not_full_at_maximum", [](BrowserFilters& f) { f.not_full = true; },
                   [](ServerEntryInfo& s) { s.players = 2; }, false},
        FilterCase{"not_full_below", [](BrowserFilters& f) { f.not_full = true; }, [](ServerEntryInfo&) {}, true},
        FilterCase{"not_empty_empty", [](BrowserFilters& f) { f.not_empty = true; },
                   [](ServerEntryInfo& s) { s.players = 0; }, false},
        FilterCase{"ranked_only_unranked", [](BrowserFilters& f) { f.ranked_only = true; }, [](ServerEntryInfo&) {},
                   false},
        FilterCase{"tick_other", [](BrowserFilters& f) { f.tick = 125; }, [](ServerEntryInfo&) {}, false},
        FilterCase{"tick_same", [](BrowserFilters& f) { f.tick = 250; }, [](ServerEntryInfo&) {}, true},
        FilterCase{"netmode_other", [](BrowserFilters& f) { f.netmode = "source"; }, [](ServerEntryInfo&) {}, false},
        FilterCase{"no_password_with_one", [](BrowserFilters& f) { f.no_password = true; },
                   [](ServerEntryInfo& s) { s.password = true; }, false}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(Filters, ServersWithoutInfoShowOnlyOnThePlayersOwnTabs) {
    listed(1, std::nullopt);
    listed(2, info_named("b"));
    browser.favourites.push_back(server(9));  // never asked: no entry
    EXPECT_EQ(shown_ports(), std::vector<std::uint16_t>{2});
    browser.source = ServerSource::favourites;
    // Server 1 was added first but comes last: without info it has no key to sort by, even though
    // it has a ping. Server 9 has no entry and is left out on this tab too.
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{2, 1}));
    EXPECT_FALSE(server_passes_filters(browser, true, server(9)));
}

TEST_F(Filters, SourcesTakeTheirServers) {
    listed(1, info_named("a")).official = true;
    listed(2, info_named("b"));
    add_entry(browser, server(3)).info = info_named("c");  // known, not listed
    // Server 3 appears in the history without being listed; the history keeps the order it is
    // given.
    browser.history = {server(3), server(2)};
    browser.source = ServerSource::official;
    EXPECT_EQ(source_servers(browser), std::vector{server(1)});
    browser.source = ServerSource::community;
    // The official server is listed as well, yet the community tab leaves it out.
    EXPECT_EQ(source_servers(browser), std::vector{server(2)});
    browser.source = ServerSource::history;
    EXPECT_EQ(source_servers(browser), (std::vector{server(3), server(2)}));
}

TEST_F(Filters, NamesSortByTheirLowerCaseAndTiesKeepSourceOrder) {
    browser.source = ServerSource::favourites;
    listed(1, info_named("beta"));
    listed(2, info_named("Alpha"));
    listed(3, info_named("alpha"));
    listed(4, info_named("\xC3\x89tape"));  // "Étape" lowers to "étape", after the ASCII letters
    browser.sort_column = BrowserColumn::name;
    // Servers 2 and 3 both lower to alpha and keep the order they were added in, ahead of beta.
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{2, 3, 1, 4}));
}

TEST_F(Filters, PlayersSortByTheCountAlone) {
    ServerEntryInfo eight = info_named("a");
    eight.players = 0;
    eight.max_players = 8;
    ServerEntryInfo two = info_named("b");
    two.players = 1;
    two.max_players = 2;
    listed(1, two);
    listed(2, eight);
    browser.sort_column = BrowserColumn::players;
    // The counts are 0 for server 2 and 1 for server 1. Sorting by the maximum, 8 against 2, would
    // turn them round.
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{2, 1}));
}

// Ascending, a server without a ping and one without info come last in
// source order; descending, first, with every tie reversed.
TEST_F(Filters, MissingKeysGoLastAscendingAndFirstDescending) {
    // The favourites tab is needed here, since the community tab would hide the server without
    // info.
    browser.source = ServerSource::favourites;
    listed(1, std::nullopt);
    listed(2, info_named("b"), 30ms);
    listed(3, info_named("c"), std::nullopt);
    listed(4, info_named("d"), 20ms);
    listed(5, info_named("e"), 20ms);
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{4, 5, 2, 1, 3}));
    // Ping is the column a browser starts with, so choosing it flips the direction and does not
    // start ascending.
    set_sort_column(browser, BrowserColumn::ping);
    EXPECT_TRUE(browser.sort_descending);
    // The ascending list 4, 5, 2, 1, 3 read backwards, which also turns round the tie at 20 ms and
    // the two servers without keys.
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{3, 1, 2, 5, 4}));
}

TEST_F(Filters, TheHistoryTabKeepsItsOrderUntilPingIsClicked) {
    browser.source = ServerSource::history;
    listed(1, info_named("a"), 30ms);
    listed(2, info_named("b"), 10ms);
    listed(3, info_named("c"), 20ms);
    browser.history = {server(1), server(2), server(3)};
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{1, 2, 3}));
    // The first click makes ping descending, so the history is sorted at last: 30, 20, 10 ms.
    set_sort_column(browser, BrowserColumn::ping);
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{1, 3, 2}));
    // Back to ascending ping, the state the browser started in, which on this tab stands for the
    // history's own order. Sorted by ping it would be 2, 3, 1.
    set_sort_column(browser, BrowserColumn::ping);
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{1, 2, 3}));
}

TEST_F(Filters, SortKeysAndTheirOrder) {
    listed(1, info_named("Name"), 1500us + 999ns);
    listed(2, std::nullopt);
    listed(3, info_named("x"), std::nullopt);
    browser.sort_column = BrowserColumn::ping;
    // Pings are compared in whole microseconds, so the 999 ns are dropped. This is finer than the
    // filter, which counts milliseconds.
    EXPECT_EQ(server_sort_key(browser, server(1)), ServerSortKey(std::uint64_t{1500}));
    EXPECT_EQ(server_sort_key(browser, server(2)), ServerSortKey(SortKeyMissing{}));
    EXPECT_EQ(server_sort_key(browser, server(3)), ServerSortKey(SortKeyMissing{}));
    // A server without an entry has a key of its own kind, apart from one that is known but lacks
    // the value.
    EXPECT_EQ(server_sort_key(browser, server(9)), ServerSortKey(SortKeyNone{}));
    browser.sort_column = BrowserColumn::name;
    EXPECT_EQ(server_sort_key(browser, server(1)), ServerSortKey(std::string("name")));
    EXPECT_TRUE(server_sort_less(browser, server(9), server(1)));  // none < text
    EXPECT_TRUE(server_sort_less(browser, server(1), server(2)));  // text < missing
    browser.sort_column = BrowserColumn::players;
    // Having no ping matters to the ping column alone; this server's player count is still a key.
    EXPECT_EQ(server_sort_key(browser, server(3)), ServerSortKey(std::uint64_t{1}));
    EXPECT_TRUE(ServerSortKey(std::uint64_t{9}) < ServerSortKey(std::string("")));  // number < text
    EXPECT_TRUE(ServerSortKey(std::string("ab")) < ServerSortKey(std::string("abc")));
    // The byte 0x7A of z is below 0xC3, the first byte of the accented letter.
    EXPECT_TRUE(ServerSortKey(std::string("z")) < ServerSortKey(std::string("\xC3\xA9")));  // bytes, not letters
}

// The list against the plain definition, a stable sort by the keys and the
// whole list reversed when descending, for every column and both
// directions, over a table with the cases that tie: names sharing their
// first eight or twenty-four bytes or more, one name the start of another, the same name
// in other letter cases, letters outside ASCII, equal numbers, servers
// without info or ping.
TEST_F(Filters, TheListIsTheStableSortOfTheKeysForEveryColumn) {
    constexpr std::array<std::string_view, 15> names{
        "Duel Server #2", "duel server #10", "DUEL SERVER #1", "duel server", "duel server ", "\xC3\x84rger",
        "\xC3\xA4rger duel", "a", "",
        // Agreeing through their first 24 bytes and more.
        "duel server of the week #2", "Duel Server of the Week #10", "duel server of the week",
        "duel server of the week ", "\xC3\x84rger duel server of the week", "DUEL SERVER OF THE WEEK #2"};
    constexpr std::array<std::string_view, 4> maps{"q3dm17", "q3dm1", "pul1duel", "q3dm17x"};
    for (std::uint16_t i = 0; i < 300; ++i) {
        if (i % 17 == 0) {
            listed(i, std::nullopt);
            continue;
        }
        // 7 shares no factor with the 15 names, so each run of 15 ports meets every name, out of
        // the table's order. Over 300 ports each name comes up many times and gives ties.
        ServerEntryInfo info = info_named(std::string(names[(i * 7u) % names.size()]));
        info.map = std::string(maps[(i * 5u) % maps.size()]);
        info.mode = i % 3 == 0 ? "practice" : "lgduel";
        info.netmode = i % 4 == 0 ? "source" : "q3";
        info.players = (i * 13u) % 5;
        info.tick = i % 2 == 0 ? 250 : 125;
        info.password = i % 6 == 0;
        info.ranked = i % 5 == 0;
        std::optional<std::chrono::nanoseconds> ping;
        // The pings run from 0 to 89 us and repeat every 90 ports, so they tie as well. They
        // differ by less than a millisecond, which a key in milliseconds would lose.
        if (i % 11 != 0) ping = std::chrono::microseconds((i * 37u) % 90);
        listed(i, info, ping);
    }
    for (const ServerSource source : {ServerSource::community, ServerSource::favourites}) {
        browser.source = source;
        // Walks the columns by number up to ranked, so ranked has to stay the last of them for
        // each column to be covered.
        for (std::uint8_t c = 0; c <= static_cast<std::uint8_t>(BrowserColumn::ranked); ++c) {
            for (const bool descending : {false, true}) {
                browser.sort_column = static_cast<BrowserColumn>(c);
                browser.sort_descending = descending;
                std::vector<SocketAddress> expected;
                for (const SocketAddress& address : source_servers(browser)) {
                    if (server_passes_filters(browser, source == ServerSource::favourites, address)) {
                        expected.push_back(address);
                    }
                }
                // This must be the stable sort, because equal keys have to keep the order of the
                // source.
                std::ranges::stable_sort(expected, [&](const SocketAddress& a, const SocketAddress& b) {
                    return server_sort_less(browser, a, b);
                });
                // Reversing the finished list also reverses the ties. Sorting with the comparison
                // turned round would leave them in source order and give another list.
                if (descending) std::ranges::reverse(expected);
                EXPECT_EQ(visible_servers(browser), expected)
                    << "column " << int{c} << (descending ? " descending" : " ascending") << " on tab "
                    << static_cast<int>(source);
            }
        }
    }
}

// A server answering again under another name moves to that name's place.
TEST_F(Filters, ANewAnswerMovesTheServerToItsNewName) {
    listed(1, info_named("bravo"));
    ServerEntry& renamed = listed(2, info_named("alpha"));
    listed(3, info_named("charlie"));
    browser.sort_column = BrowserColumn::name;
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{2, 1, 3}));
    // The info is replaced through the reference and the browser is not told, so a sort key kept
    // from the first listing would leave the server in its old place.
    renamed.info = info_named("Delta");
    EXPECT_EQ(shown_ports(), (std::vector<std::uint16_t>{1, 3, 2}));
    EXPECT_EQ(server_sort_key(browser, server(2)), ServerSortKey(std::string("delta")));
}

// Each list is worked out from its own browser alone: a long list before a
// short one leaves nothing behind, and lists worked out on two threads at
// once do not mix.
TEST_F(Filters, EachListHoldsOnlyItsOwnBrowsersServers) {
    // Port 1 is named s39 and port 40 s00. The two digits make byte order the same as number
    // order, so sorting by name lists the ports from 40 down to 1.
    for (std::uint16_t port = 1; port <= 40; ++port) listed(port, info_named(fmt::format("s{:02}", 40 - port)));
    browser.sort_column = BrowserColumn::name;
    ASSERT_EQ(shown_ports().size(), 40u);
    ServerBrowser small;
    small.source = ServerSource::favourites;
    add_entry(small, server(900)).info = info_named("b");
    // This entry has no info, so it sorts last, and it shows at all because the small browser is
    // on the favourites tab.
    add_entry(small, server(901));
    add_entry(small, server(902)).info = info_named("a");
    small.favourites = {server(900), server(901), server(902)};
    small.sort_column = BrowserColumn::name;
    const auto ports_of = [](const std::vector<SocketAddress>& list) {
        std::vector<std::uint16_t> ports;
        for (const SocketAddress& address : list) ports.push_back(address.port);
        return ports;
    };
    EXPECT_EQ(ports_of(visible_servers(small)), (std::vector<std::uint16_t>{902, 900, 901}));

    std::vector<std::uint16_t> expected_large;
    for (std::uint16_t port = 40; port >= 1; --port) expected_large.push_back(port);
    // Both threads count their mismatches here, hence the atomic; the total is checked once the
    // other thread has been joined.
    std::atomic<int> wrong{0};
    const auto repeat = [&](const ServerBrowser& which, const std::vector<std::uint16_t>& expected) {
        for (int i = 0; i < 300; ++i) {
            if (ports_of(visible_servers(which)) != expected) ++wrong;
        }
    };
    std::thread other([&] { repeat(small, {902, 900, 901}); });
    // The long list is worked out on this thread while the short one repeats on the other. Each
    // thread only reads its own browser.
    repeat(browser, expected_large);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(NameSortKey, HoldsTheLowerCaseAndItsFirstBytesBigEndian) {
    const NameSortKey key = NameSortKey::of("\xC3\x89tape Duel Server of the Week");
    EXPECT_EQ(key.lowered, "\xC3\xA9tape duel server of the week");
    // The words hold the first 24 lowered bytes, eight in each, with the earliest byte on top, so
    // comparing them as numbers gives the order of the bytes. Here they end at "th"; names that
    // agree so far need the full lowered text to be told apart.
    EXPECT_EQ(key.words, (std::array<std::uint64_t, 3>{0xC3A9746170652064u, 0x75656C2073657276u, 0x6572206F66207468u}));
    const NameSortKey short_key = NameSortKey::of("Ab");
    EXPECT_EQ(short_key.lowered, "ab");
    // A short name is filled up with zero bytes: a and b are 0x61 and 0x62, and the rest stays 0.
    EXPECT_EQ(short_key.words, (std::array<std::uint64_t, 3>{0x6162000000000000u, 0, 0}));
    EXPECT_EQ(NameSortKey::of(""), NameSortKey{});
}

// The official and community tabs list servers in the order they became
// known, and so keep their order from frame to frame as servers are added.
TEST_F(Filters, TheTableWalksServersInTheOrderTheyBecameKnown) {
    // The highest port goes in first, so a table ordered by address would put it last and fail the
    // walk below.
    ServerEntry& first = listed(40000, info_named("same"));
    for (std::uint16_t port = 1; port <= 2000; ++port) listed(port, info_named("same"));
    EXPECT_EQ(&browser.entries.at(server(40000)), &first) << "entries stay where they are";
    // Adding a known address gives back its existing entry, so the size stays at 2001.
    EXPECT_EQ(&add_entry(browser, server(7)), browser.entries.find(server(7)));
    EXPECT_EQ(browser.entries.size(), 2001u);
    EXPECT_EQ(browser.entries.find(server(40001)), nullptr);
    std::vector<std::uint16_t> walked;
    for (const auto& [address, entry] : browser.entries) walked.push_back(address.port);
    std::vector<std::uint16_t> made{40000};
    for (std::uint16_t port = 1; port <= 2000; ++port) made.push_back(port);
    EXPECT_EQ(walked, made);
    browser.sort_column = BrowserColumn::name;
    EXPECT_EQ(shown_ports(), made) << "equal names keep the table's order";
}

TEST_F(Filters, SetSortColumnFlipsOrStartsAscending) {
    set_sort_column(browser, BrowserColumn::name);
    EXPECT_EQ(browser.sort_column, BrowserColumn::name);
    EXPECT_FALSE(browser.sort_descending);
    set_sort_column(browser, BrowserColumn::name);
    EXPECT_TRUE(browser.sort_descending);
    // Another column starts ascending even though the last one was descending.
    set_sort_column(browser, BrowserColumn::map);
    EXPECT_EQ(browser.sort_column, BrowserColumn::map);
    EXPECT_FALSE(browser.sort_descending);
}

TEST_F(Filters, ChoicesComeFromTheWholeTable) {
    ServerEntryInfo practice = info_named("a");
    practice.mode = "practice";
    practice.tick = 125;
    listed(1, practice);
    listed(2, info_named("b"));
    listed(3, info_named("c"));
    add_entry(browser, server(4)).info = info_named("d");  // not listed, still counted
    add_entry(browser, server(5));                         // no info
    // The choices come sorted and without repeats: three servers share lgduel and 250, yet each is
    // offered once. The entry without info adds no empty mode and no tick of 0.
    EXPECT_EQ(mode_choices(browser), (std::vector<std::string>{"lgduel", "practice"}));
    EXPECT_EQ(tick_choices(browser), (std::vector<std::uint32_t>{125, 250}));
}

}  // namespace
}  // namespace varlo
