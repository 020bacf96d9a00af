// varlo-ds as a process with real clients on loopback: they join, receive
// their snapshots, move, fire and frag; the operator's commands on standard
// input reach them (status, kick, say, map, quit) and a changed config is
// run again.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/wire.hpp"
#include "tests/e2e/server_process.hpp"
#include "tests/support/demo_file_reader.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/support/temp_folder.hpp"
#include "world/bsp.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using test::GameClient;
using test::GameClients;

// The map test reads this map out of this archive and is skipped where the archive is not there.
constexpr const char* real_map_pk3 = "pak6-patch088.pk3";
constexpr const char* real_map = "pul1duel-oa";

class PlayedServer : public test::DedicatedServerProcess {
protected:
    // A server with these arguments, up and listening.
    test::ProgramProcess& serve(std::vector<std::string> arguments = {}) {
        // The port is read from the server's own output, which also uses up the lines printed
        // during startup. A test's next read therefore begins with what it caused itself.
        test::ProgramProcess& server = start(std::move(arguments));
        port = listening_port(server);
        return server;
    }

    // The lines the server prints for a typed line: what its commands
    // printed, up to the answer of a marker typed after it. The marker is a
    // server command, and the server runs its commands in the order typed,
    // so the marker's answer always comes after the typed line's, whether
    // the two were taken in one pass of the main loop or in two.
    static Lines answer_to(test::ProgramProcess& server, const std::string& typed) {
        // The marker's answer must differ from any line of the typed one.
        const bool typed_map = typed == "map" || typed.starts_with("map ");
        // Both markers are typed without an argument, so they only print and change nothing. For
        // "map" the answer itself begins with "current map: ", which would look like the end, so
        // "kick" is typed instead. For "kick" and all else the marker is "map".
        const std::string marker = typed_map ? "kick" : "map";
        const auto ends_answer = [&](const std::string& line) {
            return typed_map ? line == "usage: kick <client number> (see status)" : line.starts_with("current map: ");
        };
        server.write(typed + "\n");
        // The echo must be the very next line. A caller therefore has to read earlier output
        // first, such as the "connected" lines of clients that just joined.
        EXPECT_EQ(server.next_line(), "] " + typed);
        server.write(marker + "\n");
        Lines lines;
        bool marker_echoed = false;
        while (std::optional<std::string> line = server.next_line()) {
            // The marker's echo can come before the answer: when both lines are taken in one pass
            // the output is both echoes, then both answers. It is dropped wherever it stands, and
            // the lines on either side of it are kept.
            if (!marker_echoed && *line == "] " + marker) {
                marker_echoed = true;
                continue;
            }
            // Only a line after the marker's echo can be the marker's answer.
            if (marker_echoed && ends_answer(*line)) return lines;
            lines.push_back(*line);
        }
        // Output ran out before the marker answered. The failure is recorded without stopping the
        // test, and the caller gets the lines read so far.
        ADD_FAILURE() << "no end of the answer to " << typed;
        return lines;
    }

    // Set by serve, and 0 until then, so clients can join only after it.
    std::uint16_t port = 0;
};

// The exact form of the status lines; only the numbers that timing decides
// (tick count and work, ping) are left open.
const std::regex status_header(
    R"(map square \| tickrate 250 \| ticks last second \d+ \| tick work avg \d+\.\d{4} ms, max \d+\.\d{4} ms)");

// The name and sign-in text go into the pattern unescaped, so they must hold no characters special
// to a regex. The ping may be a number or a dash, while the count of lost packets must be exactly
// 0.
std::regex client_line(std::uint64_t slot, const std::string& name, const std::string& sign_in) {
    return std::regex("  client " + std::to_string(slot) + ": " + name + " \\(" + sign_in +
                      "\\)  ping (\\d+ ms|-)  sees - in the past  packets lost from them 0");
}

// Height is left out, so a player standing above or below a point still counts as being at it.
float horizontal_distance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The steps build on each other: both players must see one another before Anna's run can be
// watched from Ben's side, and she must stand still again before he aims at her.
TEST_F(PlayedServer, PlayersGetSnapshotsMoveFireAndFrag) {
    // Quick kills at any distance on the open square keep the test short.
    test::ProgramProcess& server = serve({"+sv_maxclients", "2", "+g_damage_lg", "25", "+g_range_lg", "4000"});
    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"anna", "ben"}));
    ASSERT_EQ(clients.size(), 2u);
    GameClient& anna = *clients[0];
    GameClient& ben = *clients[1];
    // The slots are asked of the clients, as the order of joining need not decide them.
    const std::uint64_t anna_slot = anna.slot().value();
    const std::uint64_t ben_slot = ben.slot().value();
    const auto sees_each_other = [&] { return anna.entity(ben_slot) && ben.entity(anna_slot); };
    // 4000 microseconds is one tick at 250 ticks a second: 1,000,000 / 250.
    const auto idle = [](GameClient&) { return std::optional(UserCmd{.duration_us = 4000}); };
    ASSERT_TRUE(test::play_until(clients, idle, sees_each_other));

    // Anna runs forward for a while; both see where she went.
    const Vec3 anna_start = anna.latest()->player.origin;
    // One function drives all clients, so it tells them apart by address: only Anna gets forward
    // movement, and Ben idles.
    const auto forward = [&](GameClient& client) {
        UserCmd cmd{.duration_us = 4000};
        if (&client == &anna) cmd.forward = 127;
        return std::optional(cmd);
    };
    ASSERT_TRUE(test::play_until(
        clients, forward, [&] { return horizontal_distance(anna.latest()->player.origin, anna_start) > 50; }));
    // While she runs, the two clients may hold snapshots of different ticks and disagree about her
    // place. Standing still lets both settle on the same one, and her distance is checked again to
    // show that the server kept the move.
    ASSERT_TRUE(test::play_until(clients, idle, [&] {
        const EntityState* seen = ben.entity(anna_slot);
        return horizontal_distance(anna.latest()->player.origin, anna_start) > 50 && seen != nullptr &&
               horizontal_distance(seen->origin, anna.latest()->player.origin) < 1;
    }));

    // Ben fires at Anna until she is fragged.
    const std::string frag = "frag\tlg\tben\tanna";
    // The aim is worked out anew for every command from Ben's newest snapshot. Until he has a
    // snapshot and sees Anna in it he sends an idle command, so neither pointer is used while
    // null.
    const auto ben_fires = [&](GameClient& client) -> std::optional<UserCmd> {
        if (&client != &ben) return UserCmd{.duration_us = 4000};
        const EntityState* target = ben.entity(anna_slot);
        if (target == nullptr || ben.latest() == nullptr) return UserCmd{.duration_us = 4000};
        UserCmd cmd = test::aimed_at(ben.latest()->player.origin, target->origin);
        cmd.attack = true;
        return cmd;
    };
    ASSERT_TRUE(test::play_until(clients, ben_fires, [&] { return anna.heard(frag) && ben.heard(frag); }));
    EXPECT_TRUE(server.line_starting("ben fragged anna").has_value());
    // The frag text and the snapshot showing her dead arrive separately, so having heard the one
    // does not mean the other is here.
    ASSERT_TRUE(test::poll_until(clients, [&] { return ben.entity(anna_slot) && ben.entity(anna_slot)->dead; }));
    EXPECT_LE(anna.latest()->health, 0);
    // At 25 damage a hit, four hits make 100.
    EXPECT_GE(ben.latest()->hits, 4);
    EXPECT_EQ(ben.latest()->last_hit, anna_slot);

    // Every client began with a full snapshot, then took deltas against what
    // it acknowledged.
    ASSERT_TRUE(test::poll_until(clients, [&] {
        return std::ranges::all_of(clients, [](const auto& client) { return client->delta_snapshots >= 100u; });
    }));
    for (const auto& client : clients) {
        SCOPED_TRACE(client->name());
        EXPECT_EQ(client->first_snapshot_full, true);
        EXPECT_EQ(client->undecodable_snapshots, 0u);
        EXPECT_GE(client->delta_snapshots, 100u);
        // With 100 deltas, for example, fewer than ten full snapshots are allowed, so a server
        // that keeps falling back to full ones fails here.
        EXPECT_LT(client->full_snapshots, client->delta_snapshots / 10);
        // One snapshot per pass: sequence numbers are tick counts and rise.
        const SnapshotHistory& history = client->history();
        // Starts at the second entry because each is compared with the one before it.
        for (std::size_t i = 1; i < history.size(); ++i) EXPECT_GT(history[i].seq, history[i - 1].seq);
    }
    server.write("quit\n");
    expect_exit(server, 0);
}

TEST_F(PlayedServer, StatusListsNoneOneAndEightClients) {
    test::ProgramProcess& server = serve();
    Lines lines = answer_to(server, "status");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], status_header)) << lines[0];

    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"solo"}));
    // Takes the line off the output, as answer_to expects its own echo next.
    server.line_starting("solo connected");
    lines = answer_to(server, "status");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], status_header)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], client_line(0, "solo", "not signed in"))) << lines[1];

    std::vector<std::string> names;
    // Seven more names, p1 to p7, which with "solo" make eight clients.
    for (int i = 1; i < 8; ++i) names.push_back("p" + std::to_string(i));
    GameClients more;
    ASSERT_TRUE(test::join_clients(more, port, names));
    for (const std::string& name : names) EXPECT_TRUE(server.line_starting(name + " connected")) << name;
    lines = answer_to(server, "status");
    // The header and one line for each of the eight clients. The size is asserted before the
    // indexing below.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(std::regex_match(lines[0], status_header)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], client_line(0, "solo", "not signed in"))) << lines[1];
    // The header shifts the lines by one and solo's slot 0 shifts the names: slot 1 is lines[2]
    // and names[0], which is "p1".
    for (std::uint64_t slot = 1; slot < 8; ++slot) {
        EXPECT_TRUE(std::regex_match(lines[slot + 1], client_line(slot, names[slot - 1], "not signed in")))
            << lines[slot + 1];
    }
    server.write("quit\n");
    expect_exit(server, 0);
}

// Client 0 is the control: several of the odd arguments would hit it if they were read as 0, and
// it must still be connected at the end.
TEST_F(PlayedServer, KickTakesAClientNumberOnly) {
    test::ProgramProcess& server = serve();
    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"c0", "c1", "c2", "c3"}));
    // All four lines must be read before the first answer_to, which takes the next line for its
    // echo.
    for (const char* name : {"c0", "c1", "c2", "c3"}) server.line_starting(std::string(name) + " connected");
    const Lines usage{"usage: kick <client number> (see status)"};
    EXPECT_EQ(answer_to(server, "kick 1"), Lines{"kicked c1 (client 1)"});
    // A leading plus is accepted as part of the number.
    EXPECT_EQ(answer_to(server, "kick +2"), Lines{"kicked c2 (client 2)"});
    // Only the first word counts, so client 3 goes and client 0 stays.
    EXPECT_EQ(answer_to(server, "kick 3 0"), Lines{"kicked c3 (client 3)"});
    // A minus sign makes the word no client number at all, so the usage is printed.
    EXPECT_EQ(answer_to(server, "kick -2"), usage);
    EXPECT_EQ(answer_to(server, "kick zero"), usage);
    EXPECT_EQ(answer_to(server, "kick"), usage);
    // This is a well-formed number without a client, which gets its own answer instead of the
    // usage.
    EXPECT_EQ(answer_to(server, "kick 40"), Lines{"no client 40"});

    // Starts at the second client, since c0 is never kicked and would keep this false.
    const auto all_told = [&] {
        return std::all_of(clients.begin() + 1, clients.end(),
                           [](const auto& client) { return client->disconnect_reason().has_value(); });
    };
    ASSERT_TRUE(test::poll_until(clients, all_told));
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(clients[i]->disconnect_reason(), "server ended the connection: kicked") << i;
    }
    EXPECT_TRUE(clients[0]->connected());
    const Lines status = answer_to(server, "status");
    // The header and c0 alone: the kicked clients no longer have a line.
    ASSERT_EQ(status.size(), 2u);
    EXPECT_TRUE(std::regex_match(status[1], client_line(0, "c0", "not signed in"))) << status[1];
    server.write("quit\n");
    expect_exit(server, 0);
}

// The server's chat reaches players and spectators alike; a long text of
// four-byte characters is cut to what one message holds, and nobody is
// disconnected for it.
TEST_F(PlayedServer, SayReachesEveryClient) {
    // With one player place, the second client to join becomes a spectator.
    test::ProgramProcess& server = serve({"+sv_maxclients", "1"});
    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"player", "watcher"}));
    ASSERT_TRUE(test::poll_until(clients, [&] { return clients[1]->heard("spectator 1"); }));
    EXPECT_TRUE(server.line_starting("player connected (client 0, "));
    EXPECT_TRUE(server.line_starting("watcher connected (client 1, "));
    // The text is put together again from the console's words: the run of blanks becomes one and
    // the quotes are gone. Nothing is printed on the server for it, hence the empty answer.
    EXPECT_EQ(answer_to(server, "say good   game, \"both of you\""), Lines{});
    std::string wide;
    // 300 characters of four bytes make 1200 bytes.
    for (int i = 0; i < 300; ++i) wide += "\xF0\x9F\x98\x80";
    std::string fitted;
    // What arrives is 247 characters, or 988 bytes: the cut falls between characters and leaves no
    // broken one at the end.
    for (int i = 0; i < 247; ++i) fitted += "\xF0\x9F\x98\x80";
    EXPECT_EQ(answer_to(server, "say " + wide), Lines{});
    const auto everyone_heard = [&] {
        return std::ranges::all_of(clients, [&](const auto& client) {
            return client->heard("chat \tgood game, both of you") && client->heard("chat \t" + fitted);
        });
    };
    ASSERT_TRUE(test::poll_until(clients, everyone_heard));
    // Whoever still hears a later message was not dropped for the long one.
    EXPECT_EQ(answer_to(server, "say after"), Lines{});
    EXPECT_TRUE(test::poll_until(clients, [&] {
        return std::ranges::all_of(clients, [](const auto& client) { return client->heard("chat \tafter"); });
    }));
    for (const auto& client : clients) EXPECT_TRUE(client->connected()) << client->name();
    server.write("quit\n");
    expect_exit(server, 0);
}

// Quit tells every client first, then closes the demo, then the program
// ends with status 0.
TEST_F(PlayedServer, QuitDisconnectsEveryoneAndSavesTheDemo) {
    test::ProgramProcess& server = serve({"+set", "sv_demos", "1"});
    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"anna"}));
    // The server picks the file's name, so the path is taken from the line it prints.
    std::optional<std::string> started = server.line_starting("server demo started: ");
    ASSERT_TRUE(started);
    const std::filesystem::path path = started->substr(std::string_view("server demo started: ").size());
    EXPECT_EQ(path.parent_path(), home / ".varlo" / "serverdemos");
    // Waiting for 20 snapshots here is what lets the demo be expected to hold at least as many.
    ASSERT_TRUE(test::poll_until(clients, [&] { return clients[0]->history().size() >= 20; }));

    server.write("quit\n");
    // These three reads fix the order: the echo, the saved demo, then the end of output with
    // nothing in between or after.
    EXPECT_EQ(server.next_line(), "] quit");
    EXPECT_EQ(server.next_line(), "server demo saved: " + path.string());
    EXPECT_EQ(server.rest_of_output(), "");
    expect_exit(server, 0);
    // The client is polled only after the program has ended, so the goodbye must have been sent
    // before the exit and be waiting in the client's socket.
    ASSERT_TRUE(test::poll_until(clients, [&] { return clients[0]->disconnect_reason().has_value(); }));
    EXPECT_EQ(clients[0]->disconnect_reason(), "server ended the connection: server shut down");

    std::optional<test::ReadDemoFile> demo = test::read_demo_file(path);
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->magic, "VDEM");
    const Lines texts = demo->texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "map square");
    std::optional<std::vector<Snapshot>> snapshots = demo->snapshots();
    ASSERT_TRUE(snapshots);
    EXPECT_GE(snapshots->size(), 20u);
    // EXPECT_GE lets the test go on, and back() on an empty vector is undefined, so this check has
    // to stop it.
    ASSERT_FALSE(snapshots->empty());
    // One client joined, so its player is the single entity.
    EXPECT_EQ(snapshots->back().entities.size(), 1u);
}

TEST_F(PlayedServer, MapMovesEveryClientToARealMap) {
    const std::optional<std::vector<std::uint8_t>> bytes = testing::game_data_map_bytes(real_map_pk3, real_map);
    if (!bytes) GTEST_SKIP() << testing::missing_game_data(real_map_pk3);
    // The map is in the home folder before the server starts, under the name the map command will
    // look for.
    testing::write_file(home / ".varlo" / "maps" / (std::string(real_map) + ".bsp"),
                        std::string(bytes->begin(), bytes->end()));
    // The same bytes are loaded here too, which gives the test the spawn points to compare the
    // player's place with.
    std::expected<World, MapError> world = load_bsp(real_map, *bytes);
    ASSERT_TRUE(world);

    test::ProgramProcess& server = serve({"+sv_maxclients", "1"});
    GameClients clients;
    ASSERT_TRUE(test::join_clients(clients, port, {"player", "watcher"}));
    ASSERT_TRUE(test::poll_until(clients, [&] { return clients[1]->heard("spectator 1"); }));
    EXPECT_TRUE(server.line_starting("player connected (client 0, "));
    EXPECT_TRUE(server.line_starting("watcher connected (client 1, "));
    EXPECT_EQ(answer_to(server, "map"), Lines{"current map: square. usage: map <name>"});
    // The name is matched without regard to case, and the answer gives it in lower case.
    EXPECT_EQ(answer_to(server, "map PUL1DUEL-OA"), Lines{"map changed to pul1duel-oa"});

    const std::string map = "map pul1duel-oa";
    ASSERT_TRUE(test::poll_until(clients, [&] { return clients[0]->heard(map) && clients[1]->heard(map); }));
    // Gives the text that came right after another, or an empty string when that one is absent or
    // last, so the end iterator is never dereferenced.
    const auto after = [](const Lines& texts, const std::string& text) {
        const auto at = std::ranges::find(texts, text);
        return at == texts.end() || at + 1 == texts.end() ? std::string() : *(at + 1);
    };
    for (const auto& client : clients) {
        // The local list keeps both iterators below in one vector.
        const Lines texts = client->reliable_texts();
        const auto map_at = std::ranges::find(texts, map);
        // Guards the step back below: before the first element there is nothing to read.
        ASSERT_NE(map_at, texts.begin());
        EXPECT_EQ(*(map_at - 1), "mode lgduel") << client->name();
    }
    EXPECT_TRUE(after(clients[0]->reliable_texts(), map).starts_with("spawn ")) << after(clients[0]->reliable_texts(), map);
    // The spectator gets no spawn: after the map it is told whom it follows, here nobody.
    EXPECT_EQ(after(clients[1]->reliable_texts(), map), "follow -");

    // The player now stands on one of the new map's spawn points.
    const auto on_a_spawn = [&] {
        const Snapshot* newest = clients[0]->latest();
        return newest != nullptr && std::ranges::any_of(world->spawns, [&](const Spawn& spawn) {
                   return horizontal_distance(spawn.origin, newest->player.origin) < 1;
               });
    };
    EXPECT_TRUE(test::poll_until(clients, on_a_spawn));
    const Lines status = answer_to(server, "status");
    ASSERT_FALSE(status.empty());
    EXPECT_TRUE(status[0].starts_with("map pul1duel-oa | tickrate 250 | ")) << status[0];
    server.write("quit\n");
    expect_exit(server, 0);
}

// A config the server ran is run again, not quietly, soon after it changes.
TEST_F(PlayedServer, AChangedServerConfigIsRunAgain) {
    const std::filesystem::path config = home / ".varlo" / "cfg" / "server.cfg";
    // The file exists before the start because only a config the server has already run is run
    // again.
    testing::write_file(config, "echo first\n");
    test::ProgramProcess& server = serve();
    testing::write_file(config, "echo second\nset sv_hostname two\n");
    // Both writes may fall within one step of the file system's clock. Moving the time two seconds
    // ahead makes the change visible regardless.
    std::filesystem::last_write_time(config, std::filesystem::last_write_time(config) + 2s);
    EXPECT_EQ(server.next_line(), "reloading " + config.string());
    EXPECT_EQ(server.next_line(), "second");
    // The set line took effect, while the default shown is still the registered one.
    EXPECT_EQ(answer_to(server, "sv_hostname"),
              Lines{"\"sv_hostname\" is \"two\" (default \"varlo server\")  the server's name in the server browser"});
    // Removal counts as a change as well. The run then fails with a printed line, and the server
    // keeps serving until quit.
    std::filesystem::remove(config);
    EXPECT_EQ(server.next_line(), "reloading " + config.string());
    EXPECT_EQ(server.next_line(), "couldn't exec " + config.string() + ": No such file or directory");
    server.write("quit\n");
    expect_exit(server, 0);
}

}  // namespace
}  // namespace varlo
