// The main loop's side of the backend threads, with the test playing the
// threads: what each pass sends them, and what it does with their answers,
// against real clients on loopback.

#include "varlo-ds/backend_exchange.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_client.hpp"
#include "net/sign_in_ticket.hpp"
#include "server/sim/game_mode.hpp"
#include "tests/support/backend_fixture.hpp"
#include "tests/varlo-ds/server_fixture.hpp"
#include "tools/ticket_minter.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;
using Master = HeartbeatCommand::Master;

constexpr std::uint64_t ann_id = 76561198000000001u;
constexpr std::uint64_t ben_id = 76561198000000002u;

using test::drain;

// Runs the main loop's backend step with no backend threads behind it. A test puts messages into
// the server's links as a thread would, calls exchange() for that step alone or pass() for a whole
// pass of the loop, and then drains the command queues or reads what the clients received. Clients
// are real connections, so whatever is sent to them needs settle() before it can be checked.
class BackendExchange : public test::StartedServerTest {
protected:
    BackendExchange() { steps.backend = backend_step(clock); }

    // The events pile up from the join onwards and are not removed by reading, so texts_of() and
    // disconnect_reason() look at the client's whole past.
    struct Client {
        std::unique_ptr<NetClient> net;
        std::vector<NetEvent> events;
    };

    // Fills the key slot as the key thread would, with the public half of the key that signs the
    // tickets made in join(). A test that wants a server without a key calls start() instead.
    DedicatedServer& start_on(std::vector<std::string> arguments = {}) {
        DedicatedServer& started = start(std::move(arguments));
        started.backend.key_slot->store(minter.public_key);
        return started;
    }

    // A name that find_cvar() doesn't know makes value() throw, so a misspelt cvar fails the test
    // instead of leaving it to run with the old setting.
    void set(std::string_view name, std::string_view value) {
        set_cvar(server->console, find_cvar(server->console, name).value(), value);
    }

    // Does not poll the clients. Tests that depend on the once-a-second status move clock.time
    // themselves first.
    void exchange() { exchange_with_backend(*server, clock.now(), clock.wall_now()); }

    // A real client, signed in when it has a Steam id; its index.
    std::size_t join(std::string_view name, std::optional<std::uint64_t> steam_id = std::nullopt) {
        // The ticket is made for this public key and the connection opened with the same pair, so
        // the two belong together.
        KeyPair keys = generate_keypair();
        std::optional<std::string> ticket;
        if (steam_id) {
            // The ticket runs out an hour after the test clock's wall time, not the machine's.
            ticket = minter.ticket(keys.public_key, *steam_id, name, unix_time_secs(clock.wall_now()) + 3600);
        }
        clients.push_back({open_client(name, keys, ticket), {}});
        Client& client = clients.back();
        // Bounded, so a refused client ends in a named failure below instead of a hang. The
        // reference to the new client stays valid because nothing in the loop adds to the vector.
        for (int i = 0; i < 400 && !client.net->is_connected(); ++i) {
            poll_clients();
            pass();
        }
        EXPECT_TRUE(client.net->is_connected()) << name;
        // Lets the messages that follow a join arrive, and the passes act on the newcomer, before
        // the test goes on.
        settle();
        return clients.size() - 1;
    }

    void poll_clients() {
        for (Client& client : clients) {
            for (NetEvent& event : client.net->poll(clock.now())) client.events.push_back(std::move(event));
        }
    }

    // A few passes for what was sent to arrive.
    void settle(int passes = 20) {
        for (int i = 0; i < passes; ++i) {
            poll_clients();
            pass();
        }
        // The last pass may have sent something after the poll before it.
        poll_clients();
    }

    // The reliable texts that begin with the word, in order.
    Lines texts_of(std::size_t index, std::string_view word) const {
        Lines texts;
        for (const NetEvent& event : clients[index].events) {
            if (const auto* reliable = std::get_if<NetEvent::Reliable>(&event.value)) {
                std::string text(reliable->data.begin(), reliable->data.end());
                // The space keeps a longer word out: "rating" matches "rating 0.00" but not
                // "ratings 1".
                if (text.starts_with(std::string(word) + " ") || text == word) texts.push_back(std::move(text));
            }
        }
        return texts;
    }

    // The reason of the first disconnect event, or nothing if none has come.
    std::optional<std::string> disconnect_reason(std::size_t index) const {
        for (const NetEvent& event : clients[index].events) {
            if (const auto* gone = std::get_if<NetEvent::Disconnected>(&event.value)) return gone->reason;
        }
        return std::nullopt;
    }

    // Drains the whole queue, wakes included, so masters_sent() and wakes_sent() can't both be
    // asked about the same exchange.
    std::vector<Master> masters_sent() {
        std::vector<Master> masters;
        for (HeartbeatCommand& command : drain(server->backend.heartbeat_commands)) {
            if (auto* master = std::get_if<Master>(&command.value)) masters.push_back(std::move(*master));
        }
        return masters;
    }

    // Also drains the queue: the result counts wakes since the last drain, and other commands are
    // lost.
    std::size_t wakes_sent() {
        std::size_t wakes = 0;
        for (const HeartbeatCommand& command : drain(server->backend.heartbeat_commands)) {
            wakes += std::holds_alternative<HeartbeatCommand::Wake>(command.value);
        }
        return wakes;
    }

    test::TicketMinter minter;
    std::vector<Client> clients;
};

TEST_F(BackendExchange, TheMasterAddressFollowsSvMasterTrimmed) {
    start_on({"+set sv_master \"\""});
    const std::uint16_t port = server->port;
    BackendLinks& links = server->backend;
    struct Step {
        const char* value;
        std::vector<Master> masters;
        Lines key_addresses;
    };
    const Step steps_in_order[] = {
        {"", {}, {}},
        {"", {}, {}},
        {"https://a.example/", {Master{"https://a.example", port}}, {"https://a.example"}},
        {"  https://a.example//  ", {}, {}},
        {"https://b.example", {Master{"https://b.example", port}}, {"https://b.example"}},
        {" / ", {Master{std::nullopt, port}}, {}},
        {"", {}, {}},
        // The key thread already has this address; the heartbeat had none.
        {"https://b.example", {Master{"https://b.example", port}}, {}},
    };
    for (const Step& step : steps_in_order) {
        SCOPED_TRACE(step.value);
        set("sv_master", step.value);
        exchange();
        EXPECT_EQ(masters_sent(), step.masters);
        EXPECT_EQ(drain(links.key_addresses), step.key_addresses);
    }
}

TEST_F(BackendExchange, TheStatusIsRewrittenOnceASecondAndAPublicChangeWakesTheHeartbeat) {
    start_on({"+set sv_master \"\""});
    const std::string long_name = std::string(60, 'n') + "ünïcödé";  // 67 characters
    set("sv_hostname", long_name);
    join("Ann", ann_id);
    join("guest");
    // Start-up and the joins have queued commands of their own; the wakes are counted from here.
    drain(server->backend.heartbeat_commands);

    clock.time += 2s;
    exchange();
    HeartbeatStatus status = server->backend.heartbeat_status->copy();
    // The name is cut to 64 characters, not bytes: 60 plus the four of "ünïc", which are 66 bytes
    // in UTF-8.
    EXPECT_EQ(status.name, std::string(60, 'n') + "ünïc");
    EXPECT_EQ(status.map, "square");
    EXPECT_EQ(status.mode, "lgduel");
    EXPECT_EQ(status.players, (std::vector<ListedPlayer>{{ann_id, "Ann"}, {std::nullopt, "guest"}}));
    EXPECT_TRUE(status.is_public);
    // The passes during the joins had already written a public status, so rewriting it as public
    // wakes nobody.
    EXPECT_EQ(wakes_sent(), 0u);

    set("sv_public", "0");
    set("sv_hostname", "renamed");
    // Half a second after the last write both cvars have changed, but the status keeps its old
    // name and no wake is sent. The next 500 ms complete the second, and both changes appear
    // together.
    clock.time += 500ms;
    exchange();
    EXPECT_EQ(server->backend.heartbeat_status->copy().name, status.name);
    EXPECT_EQ(wakes_sent(), 0u);
    clock.time += 500ms;
    exchange();
    status = server->backend.heartbeat_status->copy();
    EXPECT_EQ(status.name, "renamed");
    EXPECT_FALSE(status.is_public);
    EXPECT_EQ(wakes_sent(), 1u);

    // Not a number counts as on.
    set("sv_public", "nan");
    // The status goes from not public back to public, which is a change and so wakes the heartbeat
    // again. The rewrite a second later finds it unchanged and sends none.
    clock.time += 1s;
    exchange();
    EXPECT_TRUE(server->backend.heartbeat_status->copy().is_public);
    EXPECT_EQ(wakes_sent(), 1u);
    clock.time += 1s;
    exchange();
    EXPECT_EQ(wakes_sent(), 0u);
}

// The clock is not moved between the start and the exchange: the first status doesn't wait for a
// second to pass.
TEST_F(BackendExchange, TheFirstPassWritesTheStatus) {
    start_on();
    exchange();
    HeartbeatStatus status = server->backend.heartbeat_status->copy();
    EXPECT_EQ(status.name, "varlo server");
    EXPECT_TRUE(status.is_public);
    // The status held before said not public.
    EXPECT_EQ(wakes_sent(), 1u);
}

TEST_F(BackendExchange, LogLinesOfAllThreeThreadsArePrintedAndTheOfficialFlagKept) {
    start_on();
    BackendLinks& links = server->backend;
    links.master_events.send(MasterEvent::Log{"master server: listed in the server browser (official)"});
    links.master_events.send(MasterEvent::Official{true});
    links.key_lines.send("sign-in checks ready");
    links.ranked_lines.send("ranked: fight 1 reported: {}");
    forget_output();
    exchange();
    // Four messages give three lines, because the Official event only sets the flag. The lines
    // come out by thread: master, key, ranked.
    EXPECT_EQ(output(), (Lines{"master server: listed in the server browser (official)", "sign-in checks ready",
                               "ranked: fight 1 reported: {}"}));
    EXPECT_TRUE(server->host.official);
    links.master_events.send(MasterEvent::Official{false});
    exchange();
    EXPECT_FALSE(server->host.official);
}

// Uses start() so that the slot begins without a key. The key arrives in the host with the first
// exchange after it is stored, without a restart.
TEST_F(BackendExchange, TheBackendKeyIsCopiedIntoTheHostEveryPass) {
    start({"+set sv_master \"\""});
    exchange();
    EXPECT_EQ(server->host.backend_key, std::nullopt);
    server->backend.key_slot->store(minter.public_key);
    exchange();
    EXPECT_EQ(server->host.backend_key, minter.public_key);
}

TEST_F(BackendExchange, BroadcastsAreCleanedCutAndSentToEveryNamedClient) {
    start_on();
    const std::size_t ann = join("Ann", ann_id);
    const std::size_t guest = join("guest");
    struct Case {
        const char* name;
        std::string text;
        std::string clean;
    };
    // The text is cut at 300 characters, so 150 of the 250 b's remain. A line break inside becomes
    // a space, which keeps the message on one console line, and a text of control characters alone
    // is still sent, with nothing after the word.
    const Case cases[] = {
        {"400 characters", std::string(150, 'a') + std::string(250, 'b'), std::string(150, 'a') + std::string(150, 'b')},
        {"control characters only", "\x01\x02\n\x7f\t", ""},
        {"a forged line", "restart soon\nbroadcast from the varlo admins: fake", "restart soon broadcast from the varlo admins: fake"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        forget_output();
        server->backend.master_events.send(MasterEvent::Broadcast{row.text});
        exchange();
        EXPECT_EQ(output(), Lines{"broadcast from the varlo admins: " + row.clean});
        settle(5);
        for (std::size_t client : {ann, guest}) {
            ASSERT_FALSE(texts_of(client, "broadcast").empty());
            // The same clients serve every row, so earlier broadcasts are still among their events
            // and only the last belongs to this row.
            EXPECT_EQ(texts_of(client, "broadcast").back(), "broadcast " + row.clean);
        }
    }
}

TEST_F(BackendExchange, BansRemoveEveryClientSignedInWithTheIdWhenOfficialOrSvBansIsOn) {
    struct Case {
        const char* name;
        bool official;
        const char* sv_bans;
        bool applied;
    };
    const Case cases[] = {
        {"neither", false, "0", false},
        {"sv_bans", false, "1", true},
        {"official", true, "0", true},
        {"sv_bans not a number", false, "nan", true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Every row starts a new server. Emptying the list makes the indices here start at 0
        // again, in step with the client numbers in the expected lines.
        clients.clear();
        start_on();
        set("sv_bans", row.sv_bans);
        server->host.official = row.official;
        const std::size_t ann = join("Ann", ann_id);
        const std::size_t ben = join("Ben", ben_id);
        const std::size_t ann_again = join("Ann2", ann_id);
        forget_output();
        // Taken after the joins, whose passes may move the clock. The ban then has exactly 9000
        // seconds left in the exchange, which reads "2 h 30 min".
        const std::int64_t now_unix = static_cast<std::int64_t>(unix_time_secs(clock.wall_now()));
        server->backend.master_events.send(MasterEvent::Ban{ann_id, "aimbot", now_unix + 2 * 3600 + 30 * 60});
        exchange();
        settle(5);
        const std::string reason = "banned: aimbot (ends in 2 h 30 min)";
        if (row.applied) {
            // Two connections share the banned id and both go, in client order. Ben sits between
            // them as client 1 and must stay in every row.
            EXPECT_EQ(output(), (Lines{"Ann removed (client 0): " + reason, "Ann2 removed (client 2): " + reason}));
            EXPECT_EQ(disconnect_reason(ann), "server ended the connection: " + reason);
            EXPECT_EQ(disconnect_reason(ann_again), "server ended the connection: " + reason);
        } else {
            EXPECT_EQ(output(), Lines{});
            EXPECT_EQ(disconnect_reason(ann), std::nullopt);
            EXPECT_EQ(disconnect_reason(ann_again), std::nullopt);
        }
        EXPECT_EQ(disconnect_reason(ben), std::nullopt);
        EXPECT_TRUE(server->host.clients[1].sign_in.has_value());
    }
}

TEST_F(BackendExchange, BanTimesAndABanForNobody) {
    start_on({"+set", "sv_bans", "1"});
    const std::size_t ann = join("Ann", ann_id);
    forget_output();
    // Nobody connected has this id, so the ban prints nothing.
    server->backend.master_events.send(MasterEvent::Ban{ben_id, "spam", std::nullopt});
    exchange();
    EXPECT_EQ(output(), Lines{});
    // An end of -5 lies before 1970 and is long past, yet the client is still removed, and the
    // time left is shown as 1 min rather than zero or a negative number.
    server->backend.master_events.send(MasterEvent::Ban{ann_id, "spam", -5});
    exchange();
    settle(5);
    EXPECT_EQ(output(), Lines{"Ann removed (client 0): banned: spam (ends in 1 min)"});
    EXPECT_EQ(disconnect_reason(ann), "server ended the connection: banned: spam (ends in 1 min)");
}

TEST_F(BackendExchange, FinishedFightsGoToTheRankedThreadOnlyWhileReportingIsOn) {
    struct Case {
        const char* name;
        const char* sv_ranked;
        const char* key;
        const char* mode;
        bool reported;
        bool warned;
    };
    // Reporting needs a ranked mode, sv_ranked on and a key that is not blank after trimming: "
    // the-key\t" is sent as "the-key", while " " counts as no key and warns. A value that is not a
    // number counts as on. Practice neither reports nor warns, with or without a key.
    const Case cases[] = {
        {"ranked with a key", "1", "  the-key\t", "lgduel", true, false},
        {"not ranked", "0", "the-key", "lgduel", false, false},
        {"ranked not a number", "nan", "the-key", "lgduel", true, false},
        {"ranked without a key", "1", " ", "lgduel", false, true},
        {"practice", "1", "the-key", "practice", false, false},
        {"practice without a key", "1", "", "practice", false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> arguments{"+set", "sv_master", " https://backend.example/ ", "+set", "sv_ranked",
                                           row.sv_ranked, "+set", "g_mode", row.mode};
        if (*row.key != '\0') arguments.insert(arguments.end(), {"+set", "sv_rankedkey", row.key});
        start_on(arguments);
        // Makes sure the mode really took effect; otherwise the practice rows would be testing
        // something else.
        ASSERT_EQ(server->game.preset.name, row.mode);
        const RankedFight fight{"00000000000000ab-1", "lgduel", ann_id, ben_id, 30, 12, 0};
        const RankedFight second{"00000000000000ab-2", "lgduel", ben_id, ann_id, 3, 0, 2};
        server->host.ranked_queue = {fight, second};
        forget_output();
        exchange();
        // The queue is emptied in the rows that report nothing too, so those fights are dropped
        // and not kept for later.
        EXPECT_TRUE(server->host.ranked_queue.empty());
        std::vector<RankedRequest> requests = drain(server->backend.ranked_requests);
        if (row.reported) {
            EXPECT_THAT(requests, ElementsAre(RankedRequest::Report{"https://backend.example", fight, "the-key"},
                                              RankedRequest::Report{"https://backend.example", second, "the-key"}));
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(output(), row.warned ? Lines{std::string(ranked_key_warning)} : Lines{});
        // Once per run, and a dropped fight is never sent later.
        server->host.ranked_queue = {fight};
        set("sv_rankedkey", "");
        forget_output();
        exchange();
        EXPECT_TRUE(drain(server->backend.ranked_requests).empty());
        // The warning comes now only if this run has not given it yet and reporting is otherwise
        // on. The row "ranked with a key" therefore warns here for the first time, "ranked without
        // a key" stays silent because it warned above, and "not ranked" has nothing to warn about.
        bool warns_now = !row.warned && std::string_view(row.mode) == "lgduel" && std::string_view(row.sv_ranked) != "0";
        EXPECT_EQ(output(), warns_now ? Lines{std::string(ranked_key_warning)} : Lines{});
    }
}

TEST_F(BackendExchange, SignedInPlayersWhoJoinAreLookedUpInARankedMode) {
    start_on({"+set", "sv_master", "https://backend.example//"});
    join("Ann", ann_id);
    join("guest");
    // The passes inside join() have already taken the ids and sent the lookups, so no exchange is
    // called here. The guest has no Steam id and causes no lookup.
    EXPECT_TRUE(server->host.joined_steam_ids.empty());
    EXPECT_THAT(drain(server->backend.ranked_requests),
                ElementsAre(RankedRequest::Lookup{"https://backend.example", "lgduel", ann_id}));

    set("g_mode", "practice");
    // Setting g_mode changes only the cvar; this call brings the running game into the new mode.
    ASSERT_TRUE(apply_game_mode(server->game, server->console));
    server->host.joined_steam_ids = {ben_id};
    exchange();
    // The id is used up even though practice has no lookup to send, so it is not looked up later
    // if the mode changes back.
    EXPECT_TRUE(server->host.joined_steam_ids.empty());
    EXPECT_TRUE(drain(server->backend.ranked_requests).empty());
}

TEST_F(BackendExchange, RatingUpdatesSetThePlayersRatingAndSendTheChange) {
    start_on({"+set", "sv_maxclients", "1"});
    const std::size_t ann = join("Ann", ann_id);
    const std::size_t ben = join("Ben", ben_id);  // spectating: the only player place is taken
    const std::size_t guest = join("guest");
    ASSERT_TRUE(server->game.players[0].has_value());
    // Ben must have no player place, or his update below would not show that a spectator gets the
    // text too. The size is checked first because the list may hold a single place.
    ASSERT_FALSE(server->game.players.size() > 1 && server->game.players[1].has_value());
    BackendLinks& links = server->backend;
    links.rating_updates.send(RatingUpdate{0.0, ann_id, Rating{1500, 0, true}});
    links.rating_updates.send(RatingUpdate{-3.0, ben_id, Rating{1497, 0, false}});
    links.rating_updates.send(RatingUpdate{std::nullopt, ann_id, Rating{2301, 2, false}});
    links.rating_updates.send(RatingUpdate{12.5, ann_id, Rating{2313, 2, false}});
    links.rating_updates.send(RatingUpdate{-0.001, ann_id, Rating{2313, 2, false}});
    links.rating_updates.send(RatingUpdate{4.0, 5, Rating{1, 0, false}});  // nobody has this id
    exchange();
    settle(5);
    // Four updates for Ann give three texts: the one without a change sets her rating silently.
    // Changes are shown with two decimals, and -0.001 comes out as "0.00" without a minus sign.
    EXPECT_EQ(texts_of(ann, "rating"), (Lines{"rating 0.00", "rating 12.50", "rating 0.00"}));
    EXPECT_EQ(texts_of(ben, "rating"), Lines{"rating -3.00"});
    EXPECT_EQ(texts_of(guest, "rating"), Lines{});
    // Updates are applied in the order they were sent, so the last one stands.
    EXPECT_EQ(server->game.players[0]->rating, (Rating{2313, 2, false}));
}

TEST_F(BackendExchange, QuitTellsTheHeartbeatToStop) {
    start_on();
    pass();
    // Removes what start-up and the first pass queued, leaving only the commands of the quitting
    // pass.
    drain(server->backend.heartbeat_commands);
    type({"quit"});
    EXPECT_FALSE(pass().go_on);
    std::vector<HeartbeatCommand> commands = drain(server->backend.heartbeat_commands);
    ASSERT_FALSE(commands.empty());
    // Stop has to be the last command, with nothing queued behind it; the assertion before it
    // keeps back() off an empty vector.
    EXPECT_EQ(commands.back(), HeartbeatCommand{HeartbeatCommand::Stop{}});
}

}  // namespace
}  // namespace varlo
