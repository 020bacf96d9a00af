/*
 * Runs the server's console commands by calling handle_server_command on a started server and
 * checks what they print, what they send to clients and whether the loop may go on. The return
 * value is that last answer: false for quit, true for the other commands tried here. Output
 * gathers until forget_output(), so the tests clear it just before the command they look at.
 * Effects on a client show only once it has been polled, which is why some checks wait in
 * pass_until or call poll_clients() first. The plain tests cover the text builders without a
 * server.
 */
#include "varlo-ds/server_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.hpp"
#include "server/sim/game_state.hpp"
#include "varlo-ds/after_ticks.hpp"
#include "tests/varlo-ds/server_fixture.hpp"

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

TEST(ServerCommands, RegistersTheFiveCommandsWithTheirHelp) {
    Console console("cfg");
    register_server_commands(console);
    // Compares the whole map, so a command added without a change here fails the test too.
    EXPECT_EQ(console.commands, (std::unordered_map<std::string, std::string>{
                                    {"quit", "stop the server"},
                                    {"status", "show tick rate, tick timing and connected players"},
                                    {"kick", "remove a player: kick <client number>"},
                                    {"say", "send a chat message to everyone: say <text>"},
                                    {"map", "change map: map <name> (square = the test map)"},
                                }));
}

TEST(StatusHeader, ShowsTheRateTheTicksAndTheWorkWithFourDecimals) {
    TickStats stats;
    stats.ticks_last_second = 250;
    stats.work_avg_ms = 0.01234;
    stats.work_max_ms = 1.5;
    EXPECT_EQ(status_header("square", 250, stats),
              "map square | tickrate 250 | ticks last second 250 | tick work avg 0.0123 ms, max 1.5000 ms");
    // The rate is printed without padding, as 250 or 62.5, while the two work times have four
    // decimals whatever their value.
    EXPECT_EQ(status_header("dm6", 62.5f, TickStats{}),
              "map dm6 | tickrate 62.5 | ticks last second 0 | tick work avg 0.0000 ms, max 0.0000 ms");
}

class StatusCommand : public test::StartedServerTest {};

TEST_F(StatusCommand, ShowsTheTickRateAsTheLoopRunsIt) {
    // The shown rate is the one in force, not the cvar's text: 5000 is held to 1000, 0.5 and a
    // word are raised to 1, and nan and inf give the default 250.
    const std::map<std::string, std::string> shown{
        {"nan", "250"}, {"inf", "250"}, {"word", "1"}, {"5000", "1000"}, {"0.5", "1"}, {"62.5", "62.5"}};
    DedicatedServer& started = start();
    for (const auto& [text, rate] : shown) {
        // No pass runs between the cases, so the tick figures in the expected line stay at zero.
        set_cvar(started.console, started.game.cvars.tickrate, text);
        forget_output();
        EXPECT_TRUE(handle_server_command(started, {"status", {}}, clock.now()));
        EXPECT_EQ(output(), Lines{"map square | tickrate " + rate +
                                  " | ticks last second 0 | tick work avg 0.0000 ms, max 0.0000 ms"})
            << text;
    }
}

TEST_F(StatusCommand, OtherCommandsKeepTheLoopGoingAndOnlyQuitEndsIt) {
    DedicatedServer& started = start();
    // None of these needs to succeed: there is no client 0 to kick, and a failed command must not
    // end the server.
    for (const GameCommand& command :
         std::vector<GameCommand>{{"kick", {"0"}}, {"say", {"hi"}}, {"map", {}}, {"map", {"dm6"}}}) {
        EXPECT_TRUE(handle_server_command(started, command, clock.now())) << command.name;
    }
    forget_output();
    // A name that is not a server command is passed over without a message.
    EXPECT_TRUE(handle_server_command(started, {"restart", {}}, clock.now()));
    EXPECT_TRUE(output().empty());
    EXPECT_FALSE(handle_server_command(started, {"quit", {"now"}}, clock.now()));
}

class KickCommand : public test::StartedServerTest {};

TEST_F(KickCommand, TakesOnlyAnUnsignedNumberThatFitsSixtyFourBits) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
        std::optional<std::size_t> kicked;
    };
    const std::string usage = "usage: kick <client number> (see status)";
    // A leading plus and leading zeros are accepted, and words after the first are ignored.
    // 18446744073709551615 is the largest 64-bit value, so it parses and merely matches no client;
    // one more no longer fits and gets the usage line, as any text that is not a number does.
    const std::vector<Case> cases{
        {{"2"}, "kicked c2 (client 2)", 2},
        {{"+2"}, "kicked c2 (client 2)", 2},
        {{"2", "3"}, "kicked c2 (client 2)", 2},
        {{"+0003"}, "kicked c3 (client 3)", 3},
        {{"-2"}, usage, {}},
        {{"two"}, usage, {}},
        {{"2x"}, usage, {}},
        {{"+"}, usage, {}},
        {{""}, usage, {}},
        {{}, usage, {}},
        {{"40"}, "no client 40", {}},
        {{"18446744073709551615"}, "no client 18446744073709551615", {}},
        {{"18446744073709551616"}, usage, {}},
        {{"123456789012345678901"}, usage, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each case starts with a new server and no clients left from the one before, so that c0
        // to c3 take slots 0 to 3 again.
        clients.clear();
        events.clear();
        server.reset();
        start();
        for (const char* name : {"c0", "c1", "c2", "c3"}) join(name);
        forget_output();
        EXPECT_TRUE(handle_server_command(*server, {"kick", c.args}, clock.now()));
        EXPECT_EQ(output(), Lines{c.line});
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // An empty kicked is unequal to every slot, so in the cases that kick nobody all four
            // names must still be there.
            EXPECT_EQ(server->host.clients[slot].name.has_value(), slot != c.kicked) << slot;
        }
        if (c.kicked) {
            // The kick is done on the server at once, but the client learns the reason only from a
            // packet, which takes further passes to arrive.
            ASSERT_TRUE(pass_until([&] { return disconnect_reason(*c.kicked).has_value(); }));
            EXPECT_EQ(disconnect_reason(*c.kicked), "server ended the connection: kicked");
            EXPECT_EQ(player(server->game, *c.kicked), nullptr);
        }
    }
}

TEST(ServerChatMessage, JoinsCleansAndCutsTheText) {
    using Words = std::vector<std::string>;
    // Words are joined with one blank each, so the empty word in the middle leaves two blanks in a
    // row.
    EXPECT_EQ(server_chat_message(Words{"hello", "", "there"}), "chat \thello  there");
    // The tab inside the word becomes a blank, and blanks and control characters at both ends are
    // gone.
    EXPECT_EQ(server_chat_message(Words{" \x01tab\there\x7f "}), "chat \ttab here");
    // Nothing is left after cleaning, so the result is wholly empty, without even the "chat \t" in
    // front. The bytes C2 9F are one control character, U+009F, in UTF-8.
    EXPECT_EQ(server_chat_message(Words{"\x01\x02", " ", "\xC2\x9F"}), "");
    EXPECT_EQ(server_chat_message(Words{}), "");
    // The cut at 300 characters falls right after the blank, which is then trimmed too: 299
    // remain.
    EXPECT_EQ(server_chat_message(Words{std::string(299, 'a') + " b"}), "chat \t" + std::string(299, 'a'));
    EXPECT_EQ(server_chat_message(Words{std::string(400, 'x')}), "chat \t" + std::string(300, 'x'));
}

// 300 characters of four bytes each would make a message of 1206 bytes, past
// the 994 of one reliable message: as many whole characters as fit are sent.
TEST(ServerChatMessage, FitsOneReliableMessageAtACharacterBoundary) {
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xF0\x9F\x98\x80";
    std::string fitted;
    // "chat \t" takes 6 bytes of the 994, which leaves 988, exactly 247 characters of four bytes.
    for (int i = 0; i < 247; ++i) fitted += "\xF0\x9F\x98\x80";
    const std::string message = server_chat_message(std::vector<std::string>{wide});
    EXPECT_EQ(message, "chat \t" + fitted);
    EXPECT_EQ(message.size(), 994u);
    // A cut that lands after a blank leaves none at the end.
    std::string before_blank;
    // 6 bytes, 246 characters of four and the blank make 991; another four would reach 995, one
    // too many. The last character is dropped, and then the blank before it.
    for (int i = 0; i < 246; ++i) before_blank += "\xF0\x9F\x98\x80";
    EXPECT_EQ(server_chat_message(std::vector<std::string>{before_blank, "\xF0\x9F\x98\x80"}),
              "chat \t" + before_blank);
}

class SayCommand : public test::StartedServerTest {};

TEST_F(SayCommand, ReachesEveryNamedClientAndPrintsNothing) {
    // With room for one player, the second client to join ends up spectating, so the test covers
    // both kinds of listener.
    start({"+sv_maxclients", "1", "+set", "sv_demos", "1"});
    steps.after_ticks = after_ticks_step(clock);
    join("player");
    join("watcher");
    ASSERT_TRUE(pass_until([&] { return server->host.clients[1].spectator.mode != SpectatorMode::none; }));
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "\xF0\x9F\x98\x80";
    std::string fitted;
    for (int i = 0; i < 247; ++i) fitted += "\xF0\x9F\x98\x80";
    forget_output();
    EXPECT_TRUE(handle_server_command(*server, {"say", {"good", "luck"}}, clock.now()));
    // This text cleans to nothing and must not be sent, which is why the count below is two chats
    // for three commands.
    EXPECT_TRUE(handle_server_command(*server, {"say", {"\x01", " "}}, clock.now()));
    EXPECT_TRUE(handle_server_command(*server, {"say", {wide}}, clock.now()));
    EXPECT_TRUE(output().empty());
    const auto heard = [&](std::size_t client, const std::string& text) {
        const std::vector<std::string> texts = reliable_texts(client);
        return std::ranges::find(texts, text) != texts.end();
    };
    // Waits for the text of the last command on both clients before anything is counted.
    ASSERT_TRUE(pass_until([&] {
        return heard(0, "chat \t" + fitted) && heard(1, "chat \t" + fitted);
    }));
    for (std::size_t client : {0u, 1u}) {
        const std::vector<std::string> texts = reliable_texts(client);
        const auto chats = std::ranges::count_if(texts, [](const std::string& t) { return t.starts_with("chat "); });
        EXPECT_EQ(chats, 2) << client;
        EXPECT_TRUE(heard(client, "chat \tgood luck")) << client;
        // The overlong text was cut to fit one reliable message, and the connection has to outlast
        // it.
        EXPECT_TRUE(clients[client]->is_connected()) << client;
    }
}

class MapCommand : public test::StartedServerTest {};

TEST_F(MapCommand, ShowsTheMapWithoutANameAndChangesItWithOne) {
    start();
    forget_output();
    EXPECT_TRUE(handle_server_command(*server, {"map", {}}, clock.now()));
    EXPECT_EQ(output(), Lines{"current map: square. usage: map <name>"});
    forget_output();
    // The name is put in lower case before the lookup, and the second word is ignored.
    EXPECT_TRUE(handle_server_command(*server, {"map", {"Nowhere", "else"}}, clock.now()));
    EXPECT_EQ(output(), Lines{"couldn't load nowhere: no map called nowhere"});
    forget_output();
    // Naming the map that is already running still counts as a change.
    EXPECT_TRUE(handle_server_command(*server, {"map", {"SQUARE"}}, clock.now()));
    EXPECT_EQ(output(), Lines{"map changed to square"});
}

class QuitCommand : public test::StartedServerTest {};

TEST_F(QuitCommand, DisconnectsEveryoneThenSavesTheDemo) {
    start({"+set", "sv_demos", "1"});
    steps.after_ticks = after_ticks_step(clock);
    join("anna");
    // The demo starts during a later pass, not in start() or join(), so its line has to be waited
    // for.
    ASSERT_TRUE(pass_until([&] {
        return std::ranges::any_of(output(), [](const std::string& l) { return l.starts_with("server demo started: "); });
    }));
    const Lines printed = output();
    const auto started = std::ranges::find_if(
        printed, [](const std::string& l) { return l.starts_with("server demo started: "); });
    // The wait above has already seen this line, so the search can't come back empty. The path is
    // taken from it to check that quit reports the very same file.
    const std::string path = started->substr(std::string_view("server demo started: ").size());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), home / ".varlo" / "serverdemos");
    forget_output();
    EXPECT_FALSE(handle_server_command(*server, {"quit", {}}, clock.now()));
    EXPECT_EQ(output(), Lines{"server demo saved: " + path});
    EXPECT_FALSE(server->host.net.is_occupied(0));
    // The recorder must have let go of the file by the time quit returns; its size is read right
    // after.
    EXPECT_FALSE(server->host.demo_recorder.open.has_value());
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // No pass follows the quit, so the reason must already have been sent when the command
    // returned; polling only picks it up.
    poll_clients();
    EXPECT_EQ(disconnect_reason(0), "server ended the connection: server shut down");
    // Without a demo open, quit prints nothing.
    forget_output();
    // A second quit finds no client and no demo, and still answers that the loop should end.
    EXPECT_FALSE(handle_server_command(*server, {"quit", {}}, clock.now()));
    EXPECT_TRUE(output().empty());
}

}  // namespace
}  // namespace varlo
