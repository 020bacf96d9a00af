// Joining and leaving servers, chat, votes, the mute list and account
// requests, on a whole client with a real server on loopback; and the
// settings the server must know, sent once per change.

#include "varlo/online/connection_commands.hpp"

#include <cmath>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "common/version_tag.hpp"
#include "net/net_server.hpp"
#include "net/server_address.hpp"
#include "platform/file_io.hpp"
#include "server/sim/game_tick.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/browser/server_lists.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/frame_situation.hpp"
#include "varlo/online/server_messages.hpp"
#include "varlo/online/server_settings.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using testing::ClientHarness;
using testing::console_lines;

// Runs the command handlers on a whole client that talks over loopback to a real server in the
// same process. A test issues a command through `run`, which returns the console lines that
// command added, then steps client and server by hand with `app->frame_start` as the time for
// both. Reliable texts reaching the server gather in `received` by way of `keep`; `received_until`
// hands them over and leaves the list empty. A marker sent last therefore closes each comparison:
// whatever stands before it was sent earlier, and nothing more has to be waited for.
class Joining : public ::testing::Test {
protected:
    void SetUp() override {
        UdpSocket socket = test::bound_loopback_socket();
        // The port has to be read before the next line moves the socket into the server.
        port = socket.local_address()->port;
        server.emplace(create_net_server(std::move(socket), 4, std::string(version_tag), port).value());
        address = "127.0.0.1:" + std::to_string(port);
        app = harness.started();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use `app`
        // without checking it.
        ASSERT_NE(app, nullptr);
        app->frame_start = harness.clock.now();
        add_connection_commands(handlers);
    }

    std::vector<std::string> run(const std::string& name, std::vector<std::string> args = {}) {
        // The count is taken before the handler runs so that older output is left out: with 5
        // lines before and 6 after, the sixth alone is returned. This relies on the console
        // keeping its earlier lines while the command runs.
        const std::size_t before = console_lines(*app).size();
        // The handler is called directly with words already split, so no console parsing takes
        // part. A name that was never registered makes `at` throw.
        handlers.at(name)(*app, GameCommand{name, std::move(args)});
        std::vector<std::string> lines = console_lines(*app);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    // Frames of the server step until the client is connected.
    void until_connected() {
        // The limit keeps a failed handshake from hanging the run: 2000 rounds of at least 1 ms
        // each, so about two seconds or a little more. The loop also ends as soon as there is no
        // online client left to wait for.
        for (int round = 0; round < 2000; ++round) {
            const NetClient* client = online_client(app->server_view);
            if (client == nullptr || client->is_connected()) break;
            server_input_step(*app);
            // Events polled while connecting go through `keep` as well, so a text that arrives in
            // these rounds still shows up in a later `received_until`.
            for (ServerEvent& event : poll_server_socket(*server, app->frame_start)) keep(event);
            std::this_thread::sleep_for(1ms);
        }
        // The pointer is tested before it is used, as the client may have gone. A fatal failure
        // here returns from this helper, not from the test that called it.
        ASSERT_TRUE(online_client(app->server_view) && online_client(app->server_view)->is_connected());
    }

    void keep(const ServerEvent& event) {
        // Other kinds of event are passed over. The bytes are copied into a string, so the list
        // doesn't depend on the event staying alive.
        if (const auto* text = std::get_if<ServerEvent::Reliable>(&event.value)) {
            received.emplace_back(text->data.begin(), text->data.end());
        }
    }

    // Every text the server received until one equal to `last` came (or the
    // limit passed).
    std::vector<std::string> received_until(const std::string& last) {
        for (int round = 0; round < 2000; ++round) {
            // Looked up before polling, so a text that has already arrived ends the wait at once.
            // If the limit passes instead, the caller gets whatever came, and its comparison fails
            // showing that list.
            if (std::ranges::find(received, last) != received.end()) break;
            // The client is polled directly and not through `server_input_step`, which also sends
            // changed settings; waiting must not add texts to the list being compared.
            if (NetClient* client = online_client(app->server_view)) (void)client->poll(app->frame_start);
            for (ServerEvent& event : poll_server_socket(*server, app->frame_start)) keep(event);
            std::this_thread::sleep_for(1ms);
        }
        // Leaves `received` empty, so a second call in the same test starts afresh.
        return std::exchange(received, {});
    }

    void send_marker() {
        const std::string marker = "marker";
        // Needs an online client, since the pointer is used unchecked. Call it after the texts
        // under test, because its place at the end is what makes the comparison complete.
        online_client(app->server_view)
            ->send_reliable(std::span(reinterpret_cast<const std::uint8_t*>(marker.data()), marker.size()),
                            app->frame_start);
    }

    std::vector<AccountRequest> account_requests() {
        std::vector<AccountRequest> requests;
        // Empties the queue. Tests also call this first and drop the result, so that requests made
        // while the client started don't mix with those of the commands.
        while (std::optional<AccountTask> task = harness.account_requests->try_receive()) {
            requests.push_back(task->request);
        }
        return requests;
    }

    void set(std::string_view name, std::string_view value) { set_or_create_cvar(app->console, name, value); }

    std::uint16_t port = 0;
    std::optional<NetServer> server;
    std::string address;
    // Members are destroyed in reverse order of declaration, so `app` goes before the harness it
    // was started from, and before the server.
    ClientHarness harness;
    std::unique_ptr<ClientApp> app;
    GameCommandHandlers handlers;
    std::vector<std::string> received;
};

TEST_F(Joining, ConnectOpensTheConnectionAndRecordsTheServerInTheHistory) {
    (void)account_requests();
    EXPECT_EQ(run("connect", {address, "ignored"}),
              std::vector<std::string>{fmt::format("connecting to {}...", address)});
    // The attempt is stamped with the frame's time, not with a fresh clock reading, which is why
    // exact equality holds.
    EXPECT_EQ(app->connect_started, std::optional<Instant>(app->frame_start));
    // The address is already on disk here, before the connection is up: history records attempts,
    // not successes.
    EXPECT_EQ(read_whole_file(harness.data_folder() / "history.txt").value(), address + "\n");
    until_connected();
    EXPECT_EQ(console_lines(*app).back(), fmt::format("connected to {} as client 0", address));
    // Default settings reach the server once the connection is up.
    server_input_step(*app);
    send_marker();
    // The two settings come before the marker because the step above sent them first. Both go out
    // though nobody changed them, since this server hasn't been told yet.
    EXPECT_EQ(received_until("marker"), (std::vector<std::string>{"competitive 0", "sens 30/800", "marker"}));
    EXPECT_TRUE(account_requests().empty());
}

// Without an address nothing starts and `connect_started` stays unset. Port 99999 is above 65535,
// so that attempt fails with a message and no source is made, yet `connect_started` is set.
TEST_F(Joining, ConnectProblems) {
    EXPECT_EQ(run("connect"), std::vector<std::string>{"usage: connect <address[:port]>"});
    EXPECT_FALSE(app->connect_started);
    const std::vector<std::string> lines = run("connect", {"127.0.0.1:99999"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("can't connect to 127.0.0.1:99999: ")) << lines[0];
    EXPECT_FALSE(has_source(app->server_view));
    EXPECT_TRUE(app->connect_started);
}

TEST_F(Joining, SignedInJoinsWaitForATicketAndOnlyTheLastAddressCounts) {
    app->signed_in = true;
    (void)account_requests();
    EXPECT_EQ(run("connect", {"127.0.0.1:1"}), std::vector<std::string>{"asking the backend for a join ticket..."});
    EXPECT_EQ(run("connect", {address}), std::vector<std::string>{"asking the backend for a join ticket..."});
    // The second connect replaced the first: one join is pending, with the later address, though
    // both asked for a ticket.
    ASSERT_TRUE(app->pending_join);
    EXPECT_EQ(app->pending_join->address, address);
    EXPECT_EQ(app->pending_join->deadline, app->frame_start + 3s);
    const std::vector<AccountRequest> requests = account_requests();
    ASSERT_EQ(requests.size(), 2u);
    // The latest request must carry the public key of the pair kept in the pending join.
    EXPECT_EQ(requests[1], AccountRequest(AccountRequest::JoinTicket{app->pending_join->keys.public_key}));
    EXPECT_FALSE(has_source(app->server_view));
    // While a join is pending, disconnect drops it and clears `connect_started`; with nothing left
    // to stop, the same command says so.
    EXPECT_EQ(run("disconnect"), std::vector<std::string>{"stopped joining"});
    EXPECT_FALSE(app->pending_join);
    EXPECT_FALSE(app->connect_started);
    EXPECT_EQ(run("disconnect"), std::vector<std::string>{"not connected"});
}

// With a ticket at hand a signed-in connect skips the wait and starts at once. The prepared pair
// is used up by it, so a later connect can't use the same ticket again.
TEST_F(Joining, APreparedTicketIsUsedForWhateverAddressComesNext) {
    app->signed_in = true;
    const KeyPair keys = generate_keypair();
    app->prepared_connect = PreparedConnect{keys, std::string("abcd")};
    EXPECT_EQ(run("connect", {address}), std::vector<std::string>{fmt::format("connecting to {}...", address)});
    EXPECT_FALSE(app->prepared_connect);
    EXPECT_EQ(online_client(app->server_view)->ticket(), std::optional<std::string>("abcd"));
}

TEST_F(Joining, DisconnectLeavesTheServerOrTheDemo) {
    (void)run("connect", {address});
    until_connected();
    app->launch.menu_requested = true;
    app->console_keys.open = true;
    EXPECT_EQ(run("disconnect"), std::vector<std::string>{"disconnected"});
    EXPECT_FALSE(has_source(app->server_view));
    EXPECT_FALSE(app->console_keys.open);
    bool left = false;
    // Leaving is seen on the server's side too: it must report the client gone with the reason
    // "left". The loop stops at the first such event or at the limit.
    for (int round = 0; round < 2000 && !left; ++round) {
        for (const ServerEvent& event : poll_server_socket(*server, app->frame_start)) {
            if (const auto* gone = std::get_if<ServerEvent::Disconnected>(&event.value)) left = gone->reason == "left";
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(left);
    app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start);
    // Held movement and a pending wheel jump are set by hand to show that leaving clears them, so
    // they don't carry over into what comes next.
    app->held.forward = true;
    app->wheel_jump = true;
    EXPECT_EQ(run("disconnect"), std::vector<std::string>{"demo stopped"});
    EXPECT_FALSE(app->held.forward);
    EXPECT_FALSE(app->wheel_jump);
    // The demo is gone by now, so the same command reaches the local game, its third case.
    app->local_game_running = true;
    EXPECT_EQ(run("disconnect"), std::vector<std::string>{"left the game"});
    EXPECT_FALSE(app->local_game_running);
}

TEST_F(Joining, ChatAndVotesOnAServer) {
    (void)run("connect", {address});
    until_connected();
    server_input_step(*app);
    EXPECT_TRUE(run("say", {"hi", "there"}).empty());
    EXPECT_EQ(run("say"), std::vector<std::string>{"usage: say <text>"});
    EXPECT_EQ(run("vote", {"maybe"}), std::vector<std::string>{"usage: vote yes | vote no"});
    EXPECT_EQ(run("vote"), std::vector<std::string>{"usage: vote yes | vote no"});
    // A running vote is set by hand, as the server here starts none; answering then marks it as
    // voted.
    app->server_view.vote.status = VoteStatus{};
    EXPECT_TRUE(run("vote", {"yes", "extra"}).empty());
    EXPECT_TRUE(app->server_view.vote.status->voted);
    // 300 doesn't fit the 8-bit client number, so no own target is noted, yet the text still goes
    // to the server as typed. With 7, both happen.
    EXPECT_TRUE(run("callvote", {"kick", "300"}).empty());
    EXPECT_FALSE(app->server_view.vote.own_kick_target);
    EXPECT_TRUE(run("callvote", {"kick", "7"}).empty());
    EXPECT_EQ(app->server_view.vote.own_kick_target, std::optional<std::uint8_t>(7));
    EXPECT_EQ(run("callvote", {"kick"}), std::vector<std::string>{"usage: callvote kick <client number>"});
    EXPECT_EQ(run("callvote", {"ban", "7"}), std::vector<std::string>{"usage: callvote kick <client number>"});
    send_marker();
    // The refused forms left no trace here, and the extra word after "yes" was dropped.
    EXPECT_EQ(received_until("marker"),
              (std::vector<std::string>{"competitive 0", "sens 30/800", "say hi there", "vote yes", "callvote kick 300",
                                        "callvote kick 7", "marker"}));
}

TEST_F(Joining, ChatAndVotesRefusedOffAServer) {
    EXPECT_EQ(run("say", {"hi"}), std::vector<std::string>{"not on a server: chat goes to the players on a server"});
    EXPECT_EQ(run("vote", {"yes"}), std::vector<std::string>{"not on a server: no vote is running"});
    EXPECT_EQ(run("callvote", {"kick", "1"}), std::vector<std::string>{"not on a server: vote kicks are for servers"});
    (void)run("connect", {address});  // still connecting
    // A connection still being made counts as no server for chat and votes.
    EXPECT_EQ(run("say", {"hi"}), std::vector<std::string>{"not on a server: chat goes to the players on a server"});
    EXPECT_EQ(run("vote", {"yes"}), std::vector<std::string>{"not on a server: no vote is running"});
    app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start);
    EXPECT_EQ(run("say", {"hi"}), std::vector<std::string>{"can't chat in a demo"});
    // In a demo a vote is accepted in silence even while none is running.
    EXPECT_TRUE(run("vote", {"yes"}).empty());
    app->server_view.vote.status = VoteStatus{};
    EXPECT_TRUE(run("vote", {"no"}).empty());  // nothing goes out, but the player has answered
    EXPECT_TRUE(app->server_view.vote.status->voted);
    EXPECT_EQ(run("vote", {"maybe"}), std::vector<std::string>{"usage: vote yes | vote no"});
    EXPECT_TRUE(run("callvote", {"kick", "1"}).empty());
    EXPECT_FALSE(app->server_view.vote.own_kick_target);
}

TEST_F(Joining, TheMuteList) {
    EXPECT_EQ(run("mute"), std::vector<std::string>{"nobody is muted"});
    // Muting ignores case and the "(spectator)" suffix but compares whole names: of these four,
    // the first two go and "Bobby" stays.
    app->chat_log = {ChatEntry{"Bob", "a", {}}, ChatEntry{"BOB (spectator)", "b", {}}, ChatEntry{"Bobby", "c", {}},
                     ChatEntry{"Ann", "d", {}}};
    EXPECT_EQ(run("mute", {"BoB"}), std::vector<std::string>{"muted bob (chat and voice) until you close the game"});
    ASSERT_EQ(app->chat_log.size(), 2u);
    EXPECT_EQ(app->chat_log[0].name, "Bobby");
    EXPECT_EQ(run("mute", {"bob"}), std::vector<std::string>{"muted bob (chat and voice) until you close the game"});
    // Several words are joined with a space into one name, and lower-casing reaches beyond ASCII.
    EXPECT_EQ(run("mute", {"ÄRGER", "Σ"}),
              std::vector<std::string>{"muted ärger σ (chat and voice) until you close the game"});
    // Muting bob twice left a single entry.
    EXPECT_EQ(run("mute"), std::vector<std::string>{"muted: bob, ärger σ"});
    EXPECT_EQ(run("unmute", {"BOB"}), std::vector<std::string>{"unmuted bob"});
    EXPECT_EQ(run("unmute", {"bob"}), std::vector<std::string>{"bob isn't muted"});
    EXPECT_EQ(run("unmute"), std::vector<std::string>{"usage: unmute <name>"});
    EXPECT_EQ(app->mute_list, std::vector<std::string>{"ärger σ"});
}

TEST_F(Joining, AccountRequests) {
    (void)account_requests();
    (void)run("login", {"x"});
    (void)run("logout");
    // The limit is held to 1 to 100, and text that isn't an unsigned number falls back to 20: 0
    // gives 1, 500 gives 100, "x" and "-3" give 20, 42 stays. No word at all gives 20 too.
    for (const char* word : {"0", "500", "x", "-3", "42"}) (void)run("leaderboard", {word});
    EXPECT_TRUE(run("leaderboard").empty());
    const auto board = [](std::uint32_t limit) {
        return AccountRequest(AccountRequest::Leaderboard{"lgduel", limit, true});
    };
    EXPECT_EQ(account_requests(),
              (std::vector<AccountRequest>{AccountRequest(AccountRequest::SignIn{}),
                                           AccountRequest(AccountRequest::SignOut{}), board(1), board(100), board(20),
                                           board(20), board(42), board(20)}));
}

// After 31 additions the list holds .31 down to .2, as .1 fell off the end at the cap of 30.
// Adding .29 again moves it to the front without a duplicate, so .31 comes second, .2 is still
// last and the count stays 30.
TEST_F(Joining, TheHistoryKeepsThirtyNewestFirst) {
    for (std::uint16_t i = 1; i <= 31; ++i) {
        add_to_history(app->browser, parse_socket_address(fmt::format("10.0.0.{}:27950", i)).value());
    }
    add_to_history(app->browser, parse_socket_address("10.0.0.29:27950").value());
    ASSERT_EQ(app->browser.history.size(), 30u);
    EXPECT_EQ(socket_address_text(app->browser.history[0]), "10.0.0.29:27950");
    EXPECT_EQ(socket_address_text(app->browser.history[1]), "10.0.0.31:27950");
    EXPECT_EQ(socket_address_text(app->browser.history[29]), "10.0.0.2:27950");
    const std::string text = read_whole_file(harness.data_folder() / "history.txt").value();
    EXPECT_TRUE(text.starts_with("10.0.0.29:27950\n10.0.0.31:27950\n"));
    EXPECT_EQ(std::ranges::count(text, '\n'), 30);
}

// Each step compares the current settings with what was last sent, so the repeated steps add
// nothing. Changes made between two steps go out as one text: private off and a DPI of 0 together
// give "sens 30/1", and 799.5 is rounded to 800.
TEST_F(Joining, SettingsAreSentOncePerChange) {
    (void)run("connect", {address});
    send_settings(*app);  // still connecting: nothing
    until_connected();
    server_input_step(*app);
    server_input_step(*app);
    set("cl_competitive", "1");
    server_input_step(*app);
    server_input_step(*app);
    set("m_privatesens", "1");
    server_input_step(*app);
    set("m_privatesens", "0");
    set("m_dpi", "0");
    server_input_step(*app);
    set("m_dpi", "799.5");
    server_input_step(*app);
    (void)run("say", {"spectator 0 next"});
    // This text from the server makes the client send its competitive setting again though it
    // hasn't changed; the sensitivity isn't repeated. The chat line before it marks the spot in
    // the list, and its similar wording has no such effect.
    take_server_text(*app, "spectator 0");
    server_input_step(*app);
    send_marker();
    EXPECT_EQ(received_until("marker"),
              (std::vector<std::string>{"competitive 0", "sens 30/800", "competitive 1", "sens private", "sens 30/1",
                                        "sens 30/800", "say spectator 0 next", "competitive 1", "marker"}));
}

// The values are noted as sent even though a demo has nowhere to send them.
TEST_F(Joining, ADemoRemembersTheSettingsButSendsNothing) {
    app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start);
    send_settings(*app);
    EXPECT_EQ(app->server_view.competitive_sent, 0);
    EXPECT_EQ(app->server_view.sens_sent, std::optional<std::string>("30/800"));
}

// Zero, negative numbers and NaN give 1; 799.5 goes up to 800 and 1.49 down to 1. Values past the
// 32-bit range, such as 1e10 or infinity, stop at 4294967295.
TEST(SensDpi, RoundedHalfAwayAtLeastOneAndSaturated) {
    EXPECT_EQ(sens_dpi(0), 1u);
    EXPECT_EQ(sens_dpi(-5), 1u);
    EXPECT_EQ(sens_dpi(799.5f), 800u);
    EXPECT_EQ(sens_dpi(1.49f), 1u);
    EXPECT_EQ(sens_dpi(std::numeric_limits<float>::quiet_NaN()), 1u);
    EXPECT_EQ(sens_dpi(1e10f), 4294967295u);
    EXPECT_EQ(sens_dpi(std::numeric_limits<float>::infinity()), 4294967295u);
}

// The situation is worked out afresh by each `settle_situation`, so every change below must be
// followed by one before the flags are read.
TEST_F(Joining, TheFrameSituation) {
    app->local_game_running = false;
    settle_situation(*app);
    EXPECT_EQ(app->situation, Situation{});
    app->local_game_running = true;
    app->game->preset = lgduel_mode;
    settle_situation(*app);
    EXPECT_TRUE(app->situation.local_game);
    EXPECT_TRUE(app->situation.not_in_game);
    EXPECT_FALSE(app->situation.offline_practice);
    (void)run("connect", {address});
    settle_situation(*app);
    // While still connecting, the client is neither in a game nor on a server, even with a local
    // game marked as running.
    EXPECT_TRUE(app->situation.not_in_game);
    EXPECT_TRUE(app->situation.off_server);
    EXPECT_FALSE(app->situation.in_game);
    until_connected();
    // Server texts are handed straight to the client here, so these changes don't depend on the
    // network.
    take_server_text(*app, "spectator 1");
    settle_situation(*app);
    EXPECT_TRUE(app->situation.in_game);
    EXPECT_TRUE(app->situation.spectator_view);
    EXPECT_TRUE(app->situation.passive);
    EXPECT_FALSE(app->situation.off_server);
    take_server_text(*app, "spectator 0");
    take_server_text(*app, "mode practice");
    settle_situation(*app);
    EXPECT_TRUE(app->situation.online_practice);
    EXPECT_FALSE(app->situation.passive);
    app->server_view = new_server_view(testing::playback_named("a demo"), app->frame_start);
    settle_situation(*app);
    EXPECT_TRUE(app->situation.in_game);
    EXPECT_TRUE(app->situation.watching_demo);
    // A demo counts as in game but off a server, and as passive. Practice mode from the earlier
    // server is gone with its view.
    EXPECT_TRUE(app->situation.off_server);
    EXPECT_TRUE(app->situation.passive);
    EXPECT_FALSE(app->situation.online_practice);
}

// Settling also tidies up: once the preset is no longer practice, the bot list is emptied and the
// bot's player, number 3, leaves the game, while player 0 stays. The first settle, still in
// practice, must leave the bot alone.
TEST_F(Joining, OfflineBotsLeaveOnceOfflinePracticeIsNotWhatRuns) {
    app->local_game_running = true;
    app->game->preset = practice_mode;
    (void)add_player(*app->game, 0, app->console);
    (void)add_player(*app->game, 3, app->console);
    app->offline_bots.push_back(OfflineBot{3, BotMove{11}});
    settle_situation(*app);
    EXPECT_TRUE(app->situation.offline_practice);
    EXPECT_TRUE(app->situation.local_game);
    EXPECT_EQ(app->offline_bots.size(), 1u);
    app->game->preset = lgduel_mode;
    settle_situation(*app);
    EXPECT_FALSE(app->situation.offline_practice);
    EXPECT_TRUE(app->offline_bots.empty());
    EXPECT_EQ(player(*app->game, 3), nullptr);
    EXPECT_NE(player(*app->game, 0), nullptr);
}

}  // namespace
}  // namespace varlo
