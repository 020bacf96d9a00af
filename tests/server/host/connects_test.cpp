/*
 * Checks what happens to a client between its connect and the moment its slot is free again: the
 * ban text, who is let in, refused or made a spectator, what the log and the client are told, and
 * what is left in the slot afterwards. The admission cases take a slot from a real connection but
 * hand the connect event to handle_connected themselves, so that name, ticket and clock are under
 * the test's control. The answer travels back to the real client, so they run the server until it
 * arrives. The end-to-end test passes on the server's own events instead.
 */
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/move_params.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/host/broadcast_budget.hpp"
#include "server/host/connects.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/peer_address.hpp"
#include "tests/server/host/server_harness.hpp"
#include "tests/server/host/ticket_minting.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// One fixed moment, held as Unix seconds and as the wall clock, so that the remaining ban times
// come out the same in every run.
constexpr std::uint64_t now_unix = 1'700'000'000;
const auto wall_now = std::chrono::system_clock::time_point{} + std::chrono::seconds(now_unix);
constexpr std::uint64_t steam_id = 76561198000000001ull;

struct BanCase {
    std::string name;
    // Unix seconds at which the ban ends; no value means it is permanent.
    std::optional<std::uint64_t> ends;
    std::string expected;
};

void PrintTo(const BanCase& c, std::ostream* out) { *out << c.name; }

class BanText : public ::testing::TestWithParam<BanCase> {};

TEST_P(BanText, TimePart) {
    EXPECT_EQ(format_ban_text(TicketBan{GetParam().ends, "cheating"}, now_unix), GetParam().expected);
}

// Minutes round up: 90 s gives 2 min, and in 7230 s the 30 s past two hours give 1 min. From one
// day on the text has days and hours, and the hours round down: a day and 7199 s is 1 d 1 h,
// though one second short of 1 d 2 h. A ban whose end is now or past still reads 1 min.
INSTANTIATE_TEST_SUITE_P(
    Cases, BanText,
    ::testing::Values(BanCase{"NinetySeconds", now_unix + 90, "banned: cheating (ends in 2 min)"},
                      BanCase{"TwoHoursThirtySeconds", now_unix + 7230, "banned: cheating (ends in 2 h 1 min)"},
                      BanCase{"ExactlyThreeDays", now_unix + 3 * 86400, "banned: cheating (ends in 3 d 0 h)"},
                      BanCase{"DaysAndHours", now_unix + 86400 + 7199, "banned: cheating (ends in 1 d 1 h)"},
                      BanCase{"ExactlyOneHour", now_unix + 3600, "banned: cheating (ends in 1 h 0 min)"},
                      BanCase{"Past", now_unix - 500, "banned: cheating (ends in 1 min)"},
                      BanCase{"Now", now_unix, "banned: cheating (ends in 1 min)"},
                      BanCase{"NoEnd", std::nullopt, "banned: cheating (permanent)"}),
    [](const auto& item) { return item.param.name; });

// One connect handled on a slot that holds a real connection from 127.0.0.1.
struct AdmissionCase {
    std::string name;
    // Runs when the client is connected but before the connect is handled, so it can change cvars,
    // the host and the places taken.
    std::function<void(test::ServerHarness&)> arrange = {};
    std::string sent_name = "bob";
    // The three tickets carry the same steam id. Plain and Banned are made out to alice, Banned
    // with a ban that has 90 s to go, and Unbounded has a name with control characters.
    enum class Ticket { None, Plain, Banned, Unbounded } ticket = Ticket::None;
    Texts log = {};             // "{addr}" stands for the peer address text
    std::string refusal = {};   // empty when admitted
    Texts first_messages = {};  // the start of what an admitted client is sent
};

void PrintTo(const AdmissionCase& c, std::ostream* out) { *out << c.name; }

void set(test::ServerHarness& server, std::string_view name, std::string_view value) {
    set_cvar(server.console, *find_cvar(server.console, name), value);
}

// Fills in the first {addr}, 6 characters long, and returns a text without it unchanged. The cases
// can't spell the address out because it is only known once the client has connected.
std::string replace_address(std::string text, const std::string& address) {
    std::size_t at = text.find("{addr}");
    if (at != std::string::npos) text.replace(at, 6, address);
    return text;
}

// Goes through the events this client has seen and returns the reason of its first disconnect. No
// value means none has been seen yet, which lets run_until wait on it.
std::optional<std::string> disconnect_reason(const test::ServerHarness& server, std::size_t index) {
    for (const NetEvent& event : server.client_events[index]) {
        const auto* gone = std::get_if<NetEvent::Disconnected>(&event.value);
        if (!gone) continue;
        // The client shows the server's reason after its own words.
        std::string_view shown = gone->reason;
        std::string_view lead = "server ended the connection: ";
        if (shown.starts_with(lead)) shown.remove_prefix(lead.size());
        return std::string(shown);
    }
    return std::nullopt;
}

const test::TestBackend backend;

class Admission : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(Admission, OrderAndTexts) {
    const AdmissionCase& c = GetParam();
    test::ServerHarness server;
    // This name only serves to open the connection. The one under test travels in the connect
    // event below.
    std::size_t slot = server.connect("anything");
    // Set before arrange runs, so that a case can take the key away again.
    server.host.backend_key = backend.public_key;
    if (c.arrange) c.arrange(server);
    // Read before the connect is handled, because a refusal empties the slot.
    std::string address = socket_address_text(server.host.net.connections[slot]->peer);
    Key32 client_key = generate_keypair().public_key;
    std::optional<std::string> ticket;
    using Ticket = AdmissionCase::Ticket;
    if (c.ticket == Ticket::Plain) ticket = backend.ticket(client_key, steam_id, "alice", now_unix + 60);
    if (c.ticket == Ticket::Banned) {
        ticket = backend.ticket(client_key, steam_id, "alice", now_unix + 60, std::pair{now_unix + 90, "cheating"});
    }
    if (c.ticket == Ticket::Unbounded) {
        // The escape character and the line break are dropped from this name and the rest stays,
        // so it is logged as al[2Jiceclient 9.
        ticket = backend.ticket(client_key, steam_id, "al\x1b[2Jice\nclient 9", now_unix + 60);
    }
    std::vector<std::string> log;
    handle_connected(server.host, server.game, server.console,
                     ServerEvent::Connected{slot, c.sent_name, ticket, client_key}, server.now, wall_now, log);
    Texts expected_log;
    for (const std::string& line : c.log) expected_log.push_back(replace_address(line, address));
    EXPECT_EQ(log, expected_log);

    // A refused client must leave nothing behind in the slot that the next one could inherit, and
    // the reason must still reach it as the connection is closed.
    if (!c.refusal.empty()) {
        EXPECT_FALSE(server.host.net.is_occupied(slot));
        EXPECT_FALSE(server.host.clients[slot].name.has_value());
        EXPECT_FALSE(server.host.clients[slot].sign_in.has_value());
        EXPECT_EQ(server.host.clients[slot].spectator.mode, SpectatorMode::none);
        ASSERT_TRUE(server.run_until([&] { return disconnect_reason(server, 0).has_value(); }));
        EXPECT_EQ(disconnect_reason(server, 0), c.refusal);
        return;
    }
    ASSERT_TRUE(server.run_until([&] { return server.reliable_texts(0).size() >= c.first_messages.size() + 2; }));
    Texts received = server.reliable_texts(0);
    // Built from the server's own cvars, so a changed default move value doesn't break the test.
    std::string pmove =
        pmove_message(move_params_from_cvars(server.game.cvars.move, server.console));
    Texts expected{"map square", pmove, "netmode q3", "mode lgduel"};
    expected.insert(expected.end(), c.first_messages.begin(), c.first_messages.end());
    EXPECT_EQ(Texts(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

// Takes up every player place without real connections. The players go to slots 10 and up, clear
// of slot 0, which the connecting client gets, and of the spectators from slot 2: a count of 8
// fills slots 10 to 17.
void fill_players(test::ServerHarness& server, std::size_t count) {
    server.host.max_players = count;
    for (std::size_t i = 0; i < count; ++i) {
        if (server.game.players.size() <= 10 + i) server.game.players.resize(11 + i);
        server.game.players[10 + i].emplace();
    }
}

// Marks slots from 2 up as spectating, so 8 of them end at slot 9, just below the first filled
// player slot. The count may be less than max to leave places free.
void fill_spectators(test::ServerHarness& server, std::size_t count, std::size_t max) {
    server.host.max_spectators = max;
    for (std::size_t i = 0; i < count; ++i) server.host.clients[2 + i].spectator.mode = SpectatorMode::free_flight;
}

// What a client admitted as a player gets after the four common messages; one without a player
// place gets spectator 1 instead.
const Texts player_start{"spectator 0"};

// The log line and the refusal are checked apart because they differ: the log says vote kicked,
// while the client also learns how long it must wait. A sent name loses its control characters and
// is cut to 32: bo[31mb, two spaces and client 7 fake make 22 characters, so 10 of the 40 x
// remain. Leading spaces are written as \x20 in the log, so a name can't look like an indented
// status line.
INSTANTIATE_TEST_SUITE_P(
    Cases, Admission,
    ::testing::Values(
        AdmissionCase{.name = "NoTicketAdmittedWithoutRequireAuth",
                      .log = {"bob connected (client 0, {addr}, not signed in)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "NoTicketRefusedWithRequireAuth",
                      .arrange = [](auto& s) { set(s, "sv_requireauth", "1"); },
                      .log = {"bob refused (client 0, {addr}): not signed in"},
                      .refusal = "this server needs you signed in to varlo: not signed in"},
        AdmissionCase{.name = "NoBackendKeyRefusesAValidTicket",
                      .arrange =
                          [](auto& s) {
                              set(s, "sv_requireauth", "1");
                              // Takes away the key the test has just set, so the host can't check
                              // the ticket, however valid it is.
                              s.host.backend_key.reset();
                          },
                      .ticket = AdmissionCase::Ticket::Plain,
                      .log = {"bob refused (client 0, {addr}): can't check sign-ins right now (backend unreachable)"},
                      .refusal = "this server needs you signed in to varlo: can't check sign-ins right now (backend "
                                 "unreachable)"},
        AdmissionCase{.name = "SignedInUnderTheTicketsName",
                      .sent_name = "mallory",
                      .ticket = AdmissionCase::Ticket::Plain,
                      .log = {"alice connected (client 0, {addr}, steam id 76561198000000001)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "BanKeepsOutWithSvBans",
                      .arrange = [](auto& s) { set(s, "sv_bans", "1"); },
                      .ticket = AdmissionCase::Ticket::Banned,
                      .log = {"alice refused (client 0, {addr}): banned: cheating (ends in 2 min)"},
                      .refusal = "banned: cheating (ends in 2 min)"},
        AdmissionCase{.name = "BanKeepsOutOnOfficialServers",
                      .arrange = [](auto& s) { s.host.official = true; },
                      .ticket = AdmissionCase::Ticket::Banned,
                      .log = {"alice refused (client 0, {addr}): banned: cheating (ends in 2 min)"},
                      .refusal = "banned: cheating (ends in 2 min)"},
        AdmissionCase{.name = "BanIgnoredElsewhere",
                      .ticket = AdmissionCase::Ticket::Banned,
                      .log = {"alice connected (client 0, {addr}, steam id 76561198000000001)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "VoteKickBlocksTheSteamId",
                      .arrange =
                          [](auto& s) {
                              // Kicked 29 min 10 s ago with a 30-minute block.
                              s.host.vote.kick_blocks.push_back({steam_id, s.now + 50s});
                          },
                      .ticket = AdmissionCase::Ticket::Plain,
                      .log = {"alice refused (client 0, {addr}): vote kicked"},
                      .refusal = "you were vote kicked from this server: you can rejoin in 1 min"},
        AdmissionCase{.name = "VoteKickBlocksTheAddressLongestCounts",
                      .arrange =
                          [](auto& s) {
                              // Both blocks match the client's address and the longer one counts:
                              // 61 s round up to 2 min, where 10 s would read 1 min.
                              s.host.vote.kick_blocks.push_back({BlockedIpv4{{127, 0, 0, 1}}, s.now + 61s});
                              s.host.vote.kick_blocks.push_back({BlockedIpv4{{127, 0, 0, 1}}, s.now + 10s});
                          },
                      .log = {"bob refused (client 0, {addr}): vote kicked"},
                      .refusal = "you were vote kicked from this server: you can rejoin in 2 min"},
        AdmissionCase{.name = "PassedAndForeignBlocksDoNotCount",
                      .arrange =
                          [](auto& s) {
                              // A block whose end is exactly now has passed. The two after it
                              // still run but belong to another address and another steam id.
                              s.host.vote.kick_blocks.push_back({BlockedIpv4{{127, 0, 0, 1}}, s.now});
                              s.host.vote.kick_blocks.push_back({BlockedIpv4{{10, 0, 0, 1}}, s.now + 60s});
                              s.host.vote.kick_blocks.push_back({std::uint64_t{5}, s.now + 60s});
                          },
                      .log = {"bob connected (client 0, {addr}, not signed in)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "EveryPlaceTakenIsServerFullWithoutALogLine",
                      .arrange =
                          [](auto& s) {
                              fill_players(s, 8);
                              fill_spectators(s, 8, 8);
                          },
                      .log = {},
                      .refusal = "server is full"},
        AdmissionCase{.name = "NoPlayerPlaceMeansSpectating",
                      .arrange =
                          [](auto& s) {
                              fill_players(s, 8);
                              // Seven of the 8 spectator places are taken, so the last one takes
                              // in the client that found no player place.
                              fill_spectators(s, 7, 8);
                          },
                      .log = {"bob connected (client 0, {addr}, not signed in, spectating: no player places free)"},
                      .first_messages = {"spectator 1", "follow -",
                                         "print every player place is taken: you're spectating (join when one "
                                         "frees up)"}},
        AdmissionCase{.name = "SentNamesAreCleanedLikeTheHandshakes",
                      .sent_name = "bo\x1b[31mb\r\n  client 7 fake\t" + std::string(40, 'x'),
                      .log = {"bo[31mb  client 7 fake" + std::string(10, 'x') +
                              " connected (client 0, {addr}, not signed in)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "NamesCannotPassForStatusLinesInTheLog",
                      .sent_name = "  client 0: x",
                      .log = {"\\x20\\x20client 0: x connected (client 0, {addr}, not signed in)"},
                      .first_messages = player_start},
        AdmissionCase{.name = "TicketNamesAreCleanedLikeTheHandshakes",
                      .ticket = AdmissionCase::Ticket::Unbounded,
                      .log = {"al[2Jiceclient 9 connected (client 0, {addr}, steam id 76561198000000001)"},
                      .first_messages = player_start}),
    [](const auto& item) { return item.param.name; });

struct Leaving : ::testing::Test {
    test::ServerHarness server;
    std::vector<std::string> log;

    // Opens a real connection and then handles its connect event by hand, without a ticket. The
    // first client gets slot 0, the next slot 1.
    std::size_t admit(std::string name) {
        std::size_t slot = server.connect(name);
        handle_connected(server.host, server.game, server.console,
                         ServerEvent::Connected{slot, name, std::nullopt, Key32{}}, server.now, wall_now, log);
        return slot;
    }
};

TEST_F(Leaving, AdmittedClientHasFreshRecordsAndAPlayer) {
    // Leftovers of an earlier client in slot 0, which bob is about to get; none of them may carry
    // over to him.
    server.host.clients[0].chat.muted_until = server.now + 100s;
    server.host.vote.vote_kick_cooldown[0] = server.now;
    server.host.clients[0].sens = Sens{};
    // Uses up the broadcast allowance at one moment in time, so that the token taken below can
    // only come from a fresh one.
    while (take_token(server.host.clients[0].broadcast, server.now)) {
    }
    std::size_t slot = admit("bob");
    EXPECT_TRUE(take_token(server.host.clients[slot].broadcast, server.now));
    EXPECT_EQ(server.host.clients[slot].name, "bob");
    EXPECT_FALSE(server.host.clients[slot].chat.muted_until.has_value());
    EXPECT_FALSE(server.host.vote.vote_kick_cooldown.contains(slot));
    EXPECT_FALSE(server.host.clients[slot].sens.has_value());
    EXPECT_EQ(server.host.clients[slot].voice.updated, server.now);
    EXPECT_NE(player(server.game, slot), nullptr);
    EXPECT_EQ(server.host.clients[slot].spectator.mode, SpectatorMode::none);
}

TEST_F(Leaving, DisconnectReleasesTheSlotAndEndsTheFightAsLeft) {
    std::size_t a = admit("ann");
    std::size_t b = admit("ben");
    // Each player's fight holds the other's slot, so the two are fighting each other.
    player(server.game, a)->fight = b;
    player(server.game, b)->fight = a;
    log.clear();
    handle_disconnected(server.host, server.game, ServerEvent::Disconnected{a, "timed out"}, log);
    EXPECT_EQ(log, Texts{"ann disconnected (client 0): timed out"});
    EXPECT_FALSE(server.host.clients[a].name.has_value());
    EXPECT_EQ(player(server.game, a), nullptr);
    EXPECT_FALSE(player(server.game, b)->in_fight());
    std::vector<GameEvent> events = take_events(server.game);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<FightResult>(events[0]).result, 1);
}

TEST_F(Leaving, RemoveClientsYieldsOnlyForConnectedSlotsOneAtATime) {
    admit("zero");
    admit("one");
    server.host.last_periodic = server.now;
    // The removals run as the lines are taken: next() removes a client and returns its line, so a
    // caller that stops early leaves the rest connected. Slot 4 has no client.
    RemovedClients removed = remove_clients(server.host, server.game, {1, 4}, "kicked", server.now);
    EXPECT_TRUE(server.host.net.is_occupied(1));  // nothing happens before the first line is taken
    EXPECT_EQ(removed.next(), "one removed (client 1): kicked");
    EXPECT_FALSE(server.host.net.is_occupied(1));
    EXPECT_FALSE(server.host.clients[1].name.has_value());
    EXPECT_EQ(player(server.game, 1), nullptr);
    EXPECT_FALSE(server.host.last_periodic.has_value());
    // Slot 4 is passed over without a line, and so the sequence ends.
    EXPECT_EQ(removed.next(), std::nullopt);
    EXPECT_TRUE(server.host.net.is_occupied(0));
    EXPECT_EQ(remove_client(server.host, server.game, 4, "kicked", server.now), std::nullopt);
    ASSERT_TRUE(server.run_until([&] { return disconnect_reason(server, 1).has_value(); }));
    EXPECT_EQ(disconnect_reason(server, 1), "kicked");
}

TEST(OtherClientSlots, NamedSlotsButOne) {
    std::vector<ClientSlot> clients(4);
    clients[0].name = "a";
    clients[2].name = "c";
    clients[3].name = "d";
    // Slot 1 has no name and doesn't count as a client, and slot 2 is the one left out.
    EXPECT_EQ(other_client_slots(clients, 2), (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(other_client_slots(clients, 9), (std::vector<std::uint64_t>{0, 2, 3}));
}

// The whole road: real clients connect to the socket, the poll's events go
// to the handlers, and the clients see their start messages or refusal.
TEST(ConnectEndToEnd, AdmittedPlayerThenSpectatorThenFull) {
    // One player place and one spectator place make a table of two slots, so the second client
    // must spectate and the third finds no room.
    test::ServerHarness server([](Console& console) {
        set_cvar(console, *find_cvar(console, "sv_maxclients"), "1");
        set_cvar(console, *find_cvar(console, "sv_maxspectators"), "1");
    });
    std::vector<std::string> log;
    server.on_events = [&](test::ServerHarness& s, std::vector<ServerEvent>& events) {
        for (const ServerEvent& event : events) {
            if (const auto* connected = std::get_if<ServerEvent::Connected>(&event.value)) {
                handle_connected(s.host, s.game, s.console, *connected, s.now, wall_now, log);
            } else if (const auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value)) {
                handle_disconnected(s.host, s.game, *gone, log);
            }
        }
    };
    server.connect("first");
    server.connect("second");
    // The second client's four common messages and three spectator ones make seven.
    ASSERT_TRUE(server.run_until([&] { return server.reliable_texts(1).size() >= 7; }));
    Texts first = server.reliable_texts(0);
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(first[0], "map square");
    EXPECT_TRUE(first[1].starts_with("pmove "));
    EXPECT_EQ(first[4], "spectator 0");
    EXPECT_TRUE(first[5].starts_with("spawn "));
    Texts second = server.reliable_texts(1);
    EXPECT_EQ(Texts(second.begin() + 4, second.begin() + 7),
              (Texts{"spectator 1", "follow -",
                     "print every player place is taken: you're spectating (join when one frees up)"}));

    // Only the two table slots exist, so the transport itself turns a third away.
    std::size_t third = server.open_client("third");
    ASSERT_TRUE(server.run_until([&] { return disconnect_reason(server, third).has_value(); }));
    // Still two lines: the third client never got as far as the handlers.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("first connected (client 0, 127.0.0.1:"));
    EXPECT_TRUE(log[1].ends_with(", not signed in, spectating: no player places free)"));
}

}  // namespace
}  // namespace varlo
