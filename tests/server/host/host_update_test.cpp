/*
 * Runs host_update by hand on a server with connected clients and checks what it makes of the game
 * state: messages per client, log lines and queued ranked fights. A test pushes events or changes
 * settings, calls the update, then reads sent(slot), which gives the texts new since the last such
 * read; some reads are there just to discard earlier texts. Tests add to server.now to decide
 * whether scores are due.
 */
#include "server/host/host_update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cvar.hpp"
#include "game/move_params.hpp"
#include "server/host/host_messages.hpp"
#include "tests/server/host/host_fixture.hpp"

namespace varlo::test {
namespace {

// Two named players seated in slots 0 and 1, the host's update run by hand.
struct UpdatedHost : ConnectedHost {
    // The names are needed because frag messages and log lines are made from them.
    UpdatedHost() : ConnectedHost(2) {
        for (std::size_t slot = 0; slot < 2; ++slot) {
            put_player(slot);
            server.host.clients[slot].name = slot == 0 ? "a" : "b";
        }
    }
    std::vector<std::string> update() {
        return host_update(server.host, server.game, server.console, server.now, server.wall_now);
    }
    // Expected texts come from the server's own message functions and its current state, so the
    // tests check order and recipients rather than wording.
    std::string pmove() const {
        return pmove_message(move_params_from_cvars(server.game.cvars.move, server.console));
    }
    std::string scores() const { return scores_message(score_rows(server.host, server.game)); }
    std::string spectators() const { return spectators_message(server.host); }
    void set(std::string_view name, std::string_view value) {
        set_cvar(server.console, *find_cvar(server.console, name), value);
    }
};

TEST(HostUpdate, FirstUpdateSendsFragThenSettingsThenScoresInOrder) {
    UpdatedHost setup;
    setup.server.game.events.push_back(Frag{.killer = 0, .victim = 1});
    std::vector<std::string> log = setup.update();
    // The first update sends the settings as news to everyone, but without the log line that a
    // later change brings.
    const std::vector<std::string> expected{frag_message("lg", "a", "b"), setup.pmove(), "netmode q3", setup.scores(),
                                            setup.spectators()};
    EXPECT_EQ(setup.sent(0), expected);
    EXPECT_EQ(setup.sent(1), expected);
    EXPECT_EQ(log, std::vector<std::string>{"a fragged b"});
    EXPECT_TRUE(setup.server.game.events.empty());
}

// With the first scores at 0 ms, nothing goes out at 999 ms. The frag sends them at that moment
// and restarts the second, so 1998 ms is still quiet, and 1999 ms, exactly 1000 after the frag's
// scores, sends again.
TEST(HostUpdate, ScoresAtMostOnceASecondUnlessAFragMakesThemDue) {
    UpdatedHost setup;
    setup.update();
    setup.sent(0);
    setup.server.now += std::chrono::milliseconds(999);
    setup.update();
    EXPECT_TRUE(setup.sent(0).empty());
    setup.server.game.events.push_back(Frag{.killer = 1, .victim = 0, .telefrag = true});
    std::vector<std::string> log = setup.update();
    EXPECT_EQ(setup.sent(0),
              (std::vector<std::string>{frag_message("telefrag", "b", "a"), setup.scores(), setup.spectators()}));
    EXPECT_EQ(log, std::vector<std::string>{"b telefragged a"});
    setup.server.now += std::chrono::milliseconds(999);
    setup.update();
    EXPECT_TRUE(setup.sent(0).empty());
    setup.server.now += std::chrono::milliseconds(1);
    setup.update();
    EXPECT_EQ(setup.sent(0), (std::vector<std::string>{setup.scores(), setup.spectators()}));
}

TEST(HostUpdate, ScoresThatDoNotFitOneMessageContinueInTheSameUpdate) {
    ConnectedHost setup(12);
    for (std::size_t slot = 0; slot < 12; ++slot) {
        setup.put_player(slot);
        std::string name;
        // 31 three-byte characters and a digit make a name of 94 bytes, so twelve names alone take
        // 1128 bytes, and the scores need more than one message.
        for (int i = 0; i < 31; ++i) name += "\u20ac";
        setup.server.host.clients[slot].name = name + std::to_string(slot % 10);
    }
    host_update(setup.server.host, setup.server.game, setup.server.console, setup.server.now, setup.server.wall_now);
    const std::vector<std::string> scores = scores_messages(score_rows(setup.server.host, setup.server.game));
    ASSERT_GT(scores.size(), 1u);
    std::vector<std::string> expected = scores;
    expected.push_back(spectators_message(setup.server.host));
    for (std::size_t slot = 0; slot < 12; ++slot) {
        // More than one window's worth: the rest waits in the queue.
        const Connection& connection = *setup.server.host.net.connections.at(slot);
        // Messages in flight left the queue before those still pending, so reading the two lists
        // in this order gives the order of sending.
        std::vector<std::string> sent;
        for (const ReliableMessage& message : connection.in_flight) sent.emplace_back(message.bytes.begin(), message.bytes.end());
        for (const SharedBytes& bytes : connection.pending) sent.emplace_back(bytes.begin(), bytes.end());
        ASSERT_GE(sent.size(), expected.size());
        // The first update also sends settings ahead of the scores, so just the tail is compared.
        // The size check above keeps the iterator from going before the start.
        EXPECT_EQ(std::vector<std::string>(sent.end() - static_cast<std::ptrdiff_t>(expected.size()), sent.end()),
                  expected);
    }
}

TEST(HostUpdate, ChangedSettingsAreBroadcastWithTheLogLine) {
    UpdatedHost setup;
    setup.update();
    setup.sent(0);
    setup.sent(1);
    // Ten milliseconds is well under the second between scores, so the changed settings appear
    // alone.
    setup.server.now += std::chrono::milliseconds(10);
    setup.set("pmove_airaccel", "3");
    EXPECT_EQ(setup.update(), std::vector<std::string>{std::string(settings_changed_line)});
    EXPECT_EQ(setup.sent(0), std::vector<std::string>{setup.pmove()});
    setup.set("sv_netmode", "source");
    EXPECT_EQ(setup.update(), std::vector<std::string>{std::string(settings_changed_line)});
    EXPECT_EQ(setup.sent(0), std::vector<std::string>{"netmode source"});
    // Slot 1 wasn't read after the first change, so both messages are still there for it, in the
    // order of the changes.
    EXPECT_EQ(setup.sent(1), (std::vector<std::string>{setup.pmove(), "netmode source"}));
    // An unknown mode counts as q3, which differs from the source mode in force, so this is a
    // change too.
    setup.set("sv_netmode", "nonsense");
    setup.update();
    EXPECT_EQ(setup.sent(1), std::vector<std::string>{"netmode q3"});
}

TEST(HostUpdate, RespawnGoesToItsClientAndGoneBodiesToAll) {
    UpdatedHost setup;
    setup.update();
    setup.sent(0);
    setup.sent(1);
    setup.server.now += std::chrono::milliseconds(10);
    Respawn respawn;
    respawn.slot = 1;
    respawn.spawn.yaw = 90.5f;
    setup.server.game.events.push_back(respawn);
    // Gone bodies have their own list, apart from events, and the update empties it. The text is
    // tab-separated: slot, then x, y and z without trailing zeros.
    setup.server.game.gone_bodies.push_back(GoneBody{.slot = 0, .position = Vec3{1.5f, -2, 0.25f}});
    setup.update();
    EXPECT_EQ(setup.sent(0), std::vector<std::string>{"bodygone\t0\t1.5\t-2\t0.25"});
    EXPECT_EQ(setup.sent(1), (std::vector<std::string>{"spawn 90.5", "bodygone\t0\t1.5\t-2\t0.25"}));
    EXPECT_TRUE(setup.server.game.gone_bodies.empty());
}

struct FightCase {
    const char* name;
    bool a_signed_in;
    bool b_signed_in;
    bool ranked;
    std::uint8_t result;
    bool queued;
};

class RankedFightTest : public ::testing::TestWithParam<FightCase> {};

TEST_P(RankedFightTest, OnlySignedInRankedFightsNotEndedByTheServerAreQueued) {
    UpdatedHost setup;
    const FightCase& c = GetParam();
    FightResult fight{.a = 0, .b = 1, .damage_a = 70, .damage_b = 30, .ranked = c.ranked, .result = c.result};
    // An id left unset means that the fighter isn't signed in.
    if (c.a_signed_in) fight.a_steam_id = 111;
    if (c.b_signed_in) fight.b_steam_id = 222;
    setup.server.game.events.push_back(fight);
    setup.update();
    if (!c.queued) {
        EXPECT_TRUE(setup.server.host.ranked_queue.empty());
        // A fight that isn't queued uses up no number, so it leaves no gap in the ids.
        EXPECT_EQ(setup.server.host.fight_count, 0u);
        return;
    }
    ASSERT_EQ(setup.server.host.ranked_queue.size(), 1u);
    // The id joins the harness's prefix with a count that starts at 1, in the form that
    // ranked_fight_id writes.
    EXPECT_EQ(setup.server.host.ranked_queue[0],
              (RankedFight{.id = "0123456789abcdef-1", .mode = std::string(setup.server.game.preset.name), .a = 111,
                           .b = 222, .damage_a = 70, .damage_b = 30, .result = c.result}));
}

// To be queued, a fight needs both fighters signed in, the ranked flag and a result other than
// fight_result_server. A draw counts as much as a win.
INSTANTIATE_TEST_SUITE_P(
    Fights, RankedFightTest,
    ::testing::Values(FightCase{"won", true, true, true, fight_result_won, true},
                      FightCase{"draw", true, true, true, fight_result_draw, true},
                      FightCase{"ended_by_server", true, true, true, fight_result_server, false},
                      FightCase{"not_ranked", true, true, false, fight_result_lost, false},
                      FightCase{"opponent_not_signed_in", true, false, true, fight_result_lost, false},
                      FightCase{"nobody_signed_in_ended_by_server", false, false, false, fight_result_server, false}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(HostUpdate, FollowerOfAGonePlayerFollowsTheNextOne) {
    ConnectedHost setup(1);
    setup.put_player(1);
    setup.put_player(5);
    // The target, slot 3, holds no player. Going upward from it, 5 comes first; a search from slot
    // 0 would have stopped at 1.
    setup.put_spectator(0, SpectatorMode::following, 3);
    host_update(setup.server.host, setup.server.game, setup.server.console, setup.server.now, setup.server.wall_now);
    std::vector<std::string> sent = setup.sent(0);
    // The first update brings settings and scores as well, so the text is looked for anywhere
    // among them.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "follow 5"), sent.end());
    EXPECT_EQ(setup.server.host.clients[0].spectator.mode, SpectatorMode::following);
    EXPECT_EQ(setup.server.host.clients[0].spectator.target, 5u);
}

}  // namespace
}  // namespace varlo::test
