// Decoding and dispatch of client commands, and the sender's own commands.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "server/host/broadcast_budget.hpp"
#include "server/host/client_command.hpp"
#include "server/sim/spawns.hpp"
#include "tests/server/host/server_harness.hpp"

namespace varlo {
namespace {

using namespace client_command;

// Passes the text on as raw bytes, the form in which commands arrive. The spectator flag matters
// because some commands are known only to spectators.
ClientCommand decode(std::string_view text, bool spectator = false) {
    return decode_client_command(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), spectator);
}

// Words without arguments match after trimming, but case and inner spacing must be exact. Anything
// that matches nothing becomes Unknown with its trimmed text, which is what the log later shows.
TEST(DecodeClientCommand, CatalogueAndEdges) {
    EXPECT_TRUE(std::holds_alternative<God>(decode("  god \t")));
    EXPECT_EQ(std::get<Unknown>(decode(" GOD ")).trimmed, "GOD");
    EXPECT_EQ(std::get<Unknown>(decode("god mode")).trimmed, "god mode");
    // The malformed byte turns into U+FFFD, so the text no longer equals "god".
    EXPECT_EQ(std::get<Unknown>(decode("god\xff")).trimmed, "god\xef\xbf\xbd");
    EXPECT_EQ(std::get<Unknown>(decode("say")).trimmed, "say");
    // The prefix "say " is looked for in the untrimmed text: with the space it is an empty Say,
    // without it the command is unknown, and a leading space, as in the next line, also makes it
    // unknown.
    EXPECT_EQ(std::get<Say>(decode("say ")).text, "");
    EXPECT_EQ(std::get<Unknown>(decode(" say hi")).trimmed, "say hi");
    EXPECT_EQ(std::get<Unknown>(decode("vote  yes")).trimmed, "vote  yes");
    EXPECT_EQ(std::get<Unknown>(decode("competitive 2")).trimmed, "competitive 2");
    EXPECT_TRUE(std::get<Competitive>(decode("competitive 1")).on);
    EXPECT_FALSE(std::get<Vote>(decode("vote no")).yes);
    // The same text is unknown from a player and a Follow from a spectator.
    EXPECT_EQ(std::get<Unknown>(decode("follow 3")).trimmed, "follow 3");
    EXPECT_EQ(std::get<Follow>(decode("follow 3", true)).target, "3");
    EXPECT_EQ(std::get<Unknown>(decode("sens")).trimmed, "sens");
    EXPECT_EQ(std::get<SetSens>(decode("sens private")).text, "private");
    // The client number stays text at this stage, leading zero included; likewise sendconfig keeps
    // everything after its first space unsplit.
    EXPECT_EQ(std::get<CallVoteKick>(decode("callvote kick 07")).client, "07");
    EXPECT_EQ(std::get<SendConfig>(decode("sendconfig 1/3 a b c")).rest, "1/3 a b c");
    EXPECT_TRUE(std::holds_alternative<SavePos>(decode("savepos")));
    EXPECT_TRUE(std::holds_alternative<LoadPos>(decode(" loadpos")));
    EXPECT_TRUE(std::holds_alternative<RespawnSelf>(decode("respawn")));
}

// Two named clients are connected but neither has a player until join gives it one. The first gets
// slot 0 and the second slot 1, which the tests rely on where they write the numbers out.
struct ClientCommands : ::testing::Test {
    test::ServerHarness server;
    std::vector<std::string> log;
    std::size_t me = 0;
    std::size_t other = 0;

    ClientCommands() {
        me = server.connect("me");
        other = server.connect("other");
        server.host.clients[me].name = "me";
        server.host.clients[other].name = "Other Guy";
    }
    void send(std::string_view text, std::uint64_t client) {
        handle_client_command(server.host, server.game, server.console, server.now, client,
                              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), log);
    }
    void send(std::string_view text) { send(text, me); }
    // Puts a fresh player in the slot and spawns it. The resize may move the players, so a
    // reference returned earlier should not be used after joining a higher slot.
    Player& join(std::uint64_t slot) {
        if (server.game.players.size() <= slot) server.game.players.resize(slot + 1);
        server.game.players[slot] = Player{};
        respawn_at_random(server.game, slot, server.console);
        return *server.game.players[slot];
    }
    // Waits for the expected count, then runs 30 more rounds so that a surplus message would also
    // arrive and break the comparison. The result holds all reliable texts since the connection,
    // not just the new ones.
    std::vector<std::string> texts(std::size_t client, std::size_t count) {
        server.run_until([&] { return server.reliable_texts(client).size() >= count; });
        for (int i = 0; i < 30; ++i) server.round();
        return server.reliable_texts(client);
    }
    void practice() { server.game.preset = practice_mode; }
};

// Without sv_cheats both commands are refused with a print to the sender and nothing is logged.
// Once allowed, god flips on and then off, each time with a reply, while noclip changes the player
// without one, so four texts are expected.
TEST_F(ClientCommands, CheatsGateAndGodToggle) {
    send("noclip");
    send("god");
    EXPECT_TRUE(log.empty());
    set_cvar(server.console, server.host.cvars.cheats, "1");
    send("god");  // no player: nothing
    Player& player = join(me);
    send("god");
    send("god");
    send("noclip");
    EXPECT_TRUE(player.move.noclip);
    EXPECT_FALSE(player.godmode);
    EXPECT_EQ(texts(0, 4), (std::vector<std::string>{"print noclip needs sv_cheats 1 on the server",
                                                     "print god needs sv_cheats 1 on the server", "print godmode on",
                                                     "print godmode off"}));
}

// The practice preset alone allows noclip here, as sv_cheats is not set. Loading brings back
// position and velocity and sends the saved view as yaw, then pitch, but leaves noclip as it is
// now: it was switched on after the save and stays on.
TEST_F(ClientCommands, CheckpointsOnPractice) {
    practice();
    Player& player = join(me);
    send("loadpos");  // nothing saved: respawns
    player.move.origin = {10, 20, 24};
    player.move.velocity = {5, 0, 0};
    player.last_cmd.yaw = 90;
    player.last_cmd.pitch = -12.5f;
    send("savepos");
    player.move.origin = {0, 0, 24};
    send("noclip");
    // Read only now because the respawn from the first loadpos may already have changed the count;
    // the second load must add exactly one.
    std::uint32_t teleports = player.move.teleport_count;
    send("loadpos");
    EXPECT_EQ(player.move.origin.x, 10);
    EXPECT_EQ(player.move.velocity.x, 5);
    EXPECT_TRUE(player.move.noclip);
    EXPECT_EQ(player.move.teleport_count, teleports + 1);
    std::vector<std::string> got = texts(0, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].starts_with("spawn "));
    EXPECT_EQ(got[1], "print checkpoint saved");
    EXPECT_EQ(got[2], "view 90 -12.5");
}

TEST_F(ClientCommands, CheckpointsRefusedOffPracticeAndSaveWhileDeadIsSilent) {
    // Cheats are on to show that they do not unlock checkpoints; only the practice preset does.
    set_cvar(server.console, server.host.cvars.cheats, "1");
    join(me);
    send("savepos");
    send("loadpos");
    EXPECT_EQ(texts(0, 2), (std::vector<std::string>{"print checkpoints work on practice servers",
                                                     "print checkpoints work on practice servers"}));
    practice();
    Player& player = join(other);
    // Having a death time is what makes the player dead, and a dead player's savepos stores no
    // checkpoint.
    player.death_time = GameTime{1, 0};
    send("savepos", other);
    EXPECT_FALSE(player.checkpoint);
}

// Each switch is answered with a print and a rankedhere flag. The reply names the first thing that
// is missing: a ranked server, then a sign-in. The flag is 1 only with both in place and the mode
// on, and goes back to 0 when the mode is switched off.
TEST_F(ClientCommands, CompetitiveRepliesAndSens) {
    Player& player = join(me);
    send("competitive 1");
    EXPECT_TRUE(player.competitive);
    set_cvar(server.console, server.server_cvars.game.ranked, "1");
    send("competitive 1");
    server.host.clients[me].sign_in = 5;
    send("competitive 1");
    server.now += std::chrono::seconds(1);  // past the client's one log line a second
    send("competitive 0");
    EXPECT_EQ(texts(0, 8),
              (std::vector<std::string>{
                  "print competitive mode on, but this server isn't ranked: fights here don't change ratings",
                  "rankedhere 0", "print competitive mode on, but you're not signed in: fights don't change ratings",
                  "rankedhere 0", "print competitive mode on: fights against competitive players are ranked",
                  "rankedhere 1", "print competitive mode off", "rankedhere 0"}));
    EXPECT_EQ(log.back(), "me competitive mode off");
    // Extra spaces around the value are accepted. A value that cannot be read, as in the next
    // command, clears the stored setting instead of keeping the old one.
    send("sens  private ");
    EXPECT_EQ(server.host.clients[me].sens, Sens{SensPrivate{}});
    send("sens nonsense");
    EXPECT_FALSE(server.host.clients[me].sens);
}

// The target is matched without regard to case and may contain spaces; the relayed line carries
// the sender's name in its place. Sending to oneself counts as finding nobody, and this is
// reported for part 1 but not for part 2, so a long config gives one complaint. A part number
// without a slash and a 901-character chunk are dropped without a reply.
TEST_F(ClientCommands, SendConfigRelays) {
    send("sendconfig 1/3 chunk other guy");
    send("sendconfig 1/3 chunk me");
    send("sendconfig 2/3 chunk me");
    send("sendconfig 13 chunk other guy");
    send("sendconfig 2/3 " + std::string(901, 'x') + " other guy");
    EXPECT_EQ(texts(1, 1), std::vector<std::string>{"config 1/3 chunk me"});
    EXPECT_EQ(texts(0, 1), std::vector<std::string>{"print no other player called me here"});
}

TEST_F(ClientCommands, UnknownIsLogged) {
    // No client 3 is connected, yet the command is still logged under that number.
    send(" GOD ", 3);
    EXPECT_EQ(log, std::vector<std::string>{"client 3 sent an unknown command: GOD"});
}

// The escape byte is logged as the four visible characters \x1b, so it cannot act on a terminal
// showing the log.
TEST_F(ClientCommands, UnknownCommandTextIsMadeSafeForTheLog) {
    send("x\x1b[2Jy");
    EXPECT_EQ(log, std::vector<std::string>{"client 0 sent an unknown command: x\\x1b[2Jy"});
}

TEST_F(ClientCommands, SayReachesTheOtherClient) {
    send("say hello there");
    std::vector<std::string> received = texts(other, 1);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("hello there"), std::string::npos) << received[0];
}

// Join and spectate toggles are announced to everyone, so a flood of them
// draws the sender's broadcast budget dry instead of everyone's queues.
TEST_F(ClientCommands, JoinAndSpectateTogglesDrawTheBroadcastBudget) {
    // No round runs between the sends, so the budget has no time to refill and ends empty, while
    // the other client's own budget still has a token.
    for (int i = 0; i < 100; ++i) send(i % 2 == 0 ? "join" : "spectate");
    EXPECT_FALSE(take_token(server.host.clients[me].broadcast, server.now));
    EXPECT_TRUE(take_token(server.host.clients[other].broadcast, server.now));
}

}  // namespace
}  // namespace varlo
