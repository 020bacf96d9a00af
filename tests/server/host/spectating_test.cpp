/*
 * Checks how clients move between playing, following a player and flying freely, by calling the
 * host's handlers directly and reading back texts, log lines and stored state. put_player and
 * put_spectator set up the roles, so no command has to run first. pick_follow_target is covered on
 * its own, then through the follow command and the retargeting of followers whose player is gone.
 * The Spectate cases take clients from playing to watching and back and check what is carried
 * over: the eye position, the command number and the steam id.
 */
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/eye.hpp"
#include "server/host/joining.hpp"
#include "server/host/spectating.hpp"
#include "tests/server/host/host_fixture.hpp"

namespace varlo {
namespace {

using Texts = std::vector<std::string>;

// current is the slot followed so far, and an empty expected means nobody can be followed. name
// also ends the test's name, so it must be unique and made of letters, digits and underscores.
struct PickCase {
    std::string name;
    SpectatorMode mode;
    std::uint64_t current;
    bool forward;
    std::optional<std::uint64_t> expected;
};

// gtest finds this overload through the argument's namespace and prints the name in failure
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const PickCase& c, std::ostream* out) { *out << c.name; }

class PickFollowTarget : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickFollowTarget, AmongPlayers2And5And7) {
    test::ConnectedHost host(0);
    for (std::uint64_t slot : {2u, 5u, 7u}) host.put_player(slot);
    const PickCase& c = GetParam();
    EXPECT_EQ(pick_follow_target(host.server.game, c.mode, c.current, c.forward), c.expected);
}

// While following, the search starts beside the current slot and wraps: after 7 comes 2, before 2
// comes 7. The current slot need not hold a player, so the empty slot 6 still leads to 7. In free
// flight the current slot is ignored: from 5 the answers are 2 forward and 7 backward, where
// following would give 7 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickFollowTarget,
    ::testing::Values(PickCase{"NextAfter5", SpectatorMode::following, 5, true, 7},
                      PickCase{"NextAfter7WrapsTo2", SpectatorMode::following, 7, true, 2},
                      PickCase{"PrevBefore2WrapsTo7", SpectatorMode::following, 2, false, 7},
                      PickCase{"PrevBefore5", SpectatorMode::following, 5, false, 2},
                      PickCase{"NextAfterAGoneTarget", SpectatorMode::following, 6, true, 7},
                      PickCase{"FreeFlightNextIsFirst", SpectatorMode::free_flight, 5, true, 2},
                      PickCase{"FreeFlightPrevIsLast", SpectatorMode::free_flight, 5, false, 7}),
    [](const auto& item) { return item.param.name; });

TEST(PickFollowTargetEmpty, NoPlayersNoTarget) {
    test::ConnectedHost host(0);
    // With no candidate the search has to end with an empty result and not keep wrapping.
    EXPECT_EQ(pick_follow_target(host.server.game, SpectatorMode::free_flight, 0, true), std::nullopt);
}

struct FollowCase {
    std::string name;
    std::string argument;
    std::string reply;
};

void PrintTo(const FollowCase& c, std::ostream* out) { *out << c.name; }

class FollowCommand : public ::testing::TestWithParam<FollowCase> {};

// Client 0 spectates; 3 plays; 1 spectates too.
TEST_P(FollowCommand, Replies) {
    test::ConnectedHost host(2);
    host.put_spectator(0);
    host.put_spectator(1);
    host.put_player(3);
    handle_follow(host.server.host, host.server.game, 0, GetParam().argument, host.server.now, host.log);
    EXPECT_EQ(host.sent(0), Texts{GetParam().reply});
    // The expected mode is derived from the reply: a refused request must leave client 0 in free
    // flight.
    bool followed = GetParam().reply == "follow 3";
    EXPECT_EQ(host.server.host.clients[0].spectator.mode, followed ? SpectatorMode::following : SpectatorMode::free_flight);
    EXPECT_TRUE(host.log.empty());
}

// A number may have a plus sign but no minus sign and nothing after its digits. The 21-digit value
// does not fit in 64 bits, so it must be refused and not wrapped to some slot. next gives 3
// because that is the only player.
INSTANTIATE_TEST_SUITE_P(Cases, FollowCommand,
                         ::testing::Values(FollowCase{"Number", "3", "follow 3"},
                                           FollowCase{"PlusNumber", "+3", "follow 3"},
                                           FollowCase{"Next", "next", "follow 3"},
                                           FollowCase{"Minus", "-3", "print no one to follow"},
                                           FollowCase{"Trailing", "3x", "print no one to follow"},
                                           FollowCase{"TwentyOneDigits", "123456789012345678901",
                                                      "print no one to follow"},
                                           FollowCase{"ASpectator", "1", "print no one to follow"},
                                           FollowCase{"BeyondThePlayers", "40", "print no one to follow"},
                                           FollowCase{"Empty", "", "print no one to follow"}),
                         [](const auto& item) { return item.param.name; });

TEST(FollowCommandEmpty, NoPlayersNoOneToFollow) {
    test::ConnectedHost host(1);
    host.put_spectator(0);
    handle_follow(host.server.host, host.server.game, 0, "prev", host.server.now, host.log);
    EXPECT_EQ(host.sent(0), Texts{"print no one to follow"});
}

// retarget_followers takes no client number: it looks over the host's clients itself, so the cases
// set up client 0 and check what run() did to it.
struct Retarget : ::testing::Test {
    test::ConnectedHost host{1};
    void run() { retarget_followers(host.server.host, host.server.game, host.server.now, host.log); }
};

TEST_F(Retarget, NextPlayerAfterTheGoneOne) {
    host.put_spectator(0, SpectatorMode::following, 3);
    host.put_player(1);
    host.put_player(5);
    run();
    // The search goes on from the old slot 3, which has no player here, so 5 is chosen although 1
    // is the first player.
    EXPECT_EQ(host.sent(0), Texts{"follow 5"});
    EXPECT_EQ(host.server.host.clients[0].spectator.mode, SpectatorMode::following);
    EXPECT_EQ(host.server.host.clients[0].spectator.target, 5u);
}

TEST_F(Retarget, WrapsAroundToTheFirstPlayer) {
    host.put_spectator(0, SpectatorMode::following, 3);
    host.put_player(1);
    run();
    EXPECT_EQ(host.sent(0), Texts{"follow 1"});
    EXPECT_EQ(host.server.host.clients[0].spectator.target, 1u);
}

TEST_F(Retarget, NobodyPlayingMeansFreeFlight) {
    host.put_spectator(0, SpectatorMode::following, 3);
    run();
    EXPECT_EQ(host.sent(0), Texts{"follow -"});
    EXPECT_EQ(host.server.host.clients[0].spectator.mode, SpectatorMode::free_flight);
}

TEST_F(Retarget, FollowersOfPlayersStillThereAndFreeFliersAreLeftAlone) {
    host.put_spectator(0, SpectatorMode::following, 5);
    host.put_player(5);
    run();
    // The free flier keeps 3 as a left-over target although nobody plays there. Only the following
    // mode makes the target count, so neither pass may send a text or rewrite it.
    host.put_spectator(0, SpectatorMode::free_flight, 3);
    run();
    EXPECT_TRUE(host.sent(0).empty());
    EXPECT_EQ(host.server.host.clients[0].spectator.target, 3u);
}

struct Spectate : ::testing::Test {
    test::ConnectedHost host{2};
    Host& h() { return host.server.host; }
    GameState& game() { return host.server.game; }
};

TEST_F(Spectate, CrouchedPlayersCameraStartsAtItsEye) {
    Player& p = host.put_player(0);
    p.move.origin = {100, 200, 300};
    p.move.crouched = true;
    p.move.teleport_count = 4;
    p.last_cmd_number = 77;
    handle_spectate(h(), game(), 0, host.server.now, host.log);
    const SpectatorState& s = h().clients[0].spectator;
    EXPECT_EQ(s.mode, SpectatorMode::free_flight);
    // The camera is not crouched, so its origin goes 14 units lower (300 to 286) for the view to
    // stay at the crouched player's eye. A standing player needs no such shift, as the next test
    // shows.
    EXPECT_EQ(s.camera.origin, (Vec3{100, 200, 286}));
    EXPECT_EQ(s.camera.teleport_count, 5);
    EXPECT_TRUE(s.camera.noclip);
    EXPECT_FALSE(s.camera.crouched);
    EXPECT_EQ(s.camera.ms_since_jump, 60000.0f);
    // The last command number moves from the player to the spectator state; joining later hands it
    // back, so the numbering goes on across both changes.
    EXPECT_EQ(s.last_command, 77u);
    EXPECT_EQ(player(game(), 0), nullptr);
    EXPECT_EQ(host.sent(0), (Texts{"spectator 1", "follow -"}));
    // The client has no name here, so the line starts with the space after it.
    EXPECT_EQ(host.log, Texts{" is spectating"});
    EXPECT_FALSE(h().last_periodic.has_value());
}

TEST_F(Spectate, StandingPlayersCameraOriginIsItsOrigin) {
    h().clients[0].name = "bob";
    host.put_player(0).move.origin = {1, 2, 3};
    handle_spectate(h(), game(), 0, host.server.now, host.log);
    EXPECT_EQ(h().clients[0].spectator.camera.origin, (Vec3{1, 2, 3}));
    EXPECT_EQ(host.log, Texts{"bob is spectating"});
}

TEST_F(Spectate, EndsARunningFightAsLeft) {
    host.put_player(0);
    host.put_player(1);
    // fight holds the opponent's slot, so a running fight is set on both sides.
    player(game(), 0)->fight = 1;
    player(game(), 1)->fight = 0;
    h().clients[0].spectator.mode = SpectatorMode::none;
    handle_spectate(h(), game(), 0, host.server.now, host.log);
    // Removing player 0 must also release its opponent, which would otherwise stay bound to an
    // empty slot, and the fight is reported by exactly one event.
    EXPECT_FALSE(player(game(), 1)->in_fight());
    std::vector<GameEvent> events = take_events(game());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<FightResult>(events[0]).result, 1);
}

TEST_F(Spectate, RefusedWhenAlreadySpectatingOrNoPlaceFree) {
    host.put_spectator(0);
    handle_spectate(h(), game(), 0, host.server.now, host.log);
    EXPECT_EQ(host.sent(0), Texts{"print you're already spectating (join to play)"});
    h().max_spectators = 1;
    Player& p = host.put_player(1);
    p.fight = 7;
    handle_spectate(h(), game(), 1, host.server.now, host.log);
    EXPECT_EQ(host.sent(1), Texts{"print no spectator places free on this server"});
    // The refusal has to come before anything is changed: the player is still in the game and its
    // fight still runs.
    ASSERT_NE(player(game(), 1), nullptr);
    EXPECT_TRUE(player(game(), 1)->in_fight());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Spectate, FreeflyFromFollowingStartsAtTheWatchedEyeThenStays) {
    Player& watched = host.put_player(1);
    watched.move.origin = {10, 20, 30};
    watched.move.crouched = true;
    host.put_spectator(0, SpectatorMode::following, 1);
    h().clients[0].spectator.camera.teleport_count = 9;
    handle_freefly(h(), game(), 0, host.server.now, host.log);
    EXPECT_EQ(h().clients[0].spectator.mode, SpectatorMode::free_flight);
    EXPECT_EQ(h().clients[0].spectator.camera.origin, (Vec3{10, 20, 16}));
    EXPECT_EQ(h().clients[0].spectator.camera.teleport_count, 10);
    // The second call starts in free flight, so it must not copy the watched player's new place,
    // though it still answers with a text.
    watched.move.origin = {500, 500, 500};
    handle_freefly(h(), game(), 0, host.server.now, host.log);
    EXPECT_EQ(h().clients[0].spectator.camera.origin, (Vec3{10, 20, 16}));
    EXPECT_EQ(host.sent(0), (Texts{"follow -", "follow -"}));
}

TEST_F(Spectate, FreeflyFromAPlayerDoesNothing) {
    host.put_player(0);
    handle_freefly(h(), game(), 0, host.server.now, host.log);
    EXPECT_TRUE(host.sent(0).empty());
    EXPECT_EQ(h().clients[0].spectator.mode, SpectatorMode::none);
}

TEST(SpectatorNames, TabsBecomeSpacesAndOnlyNamedSpectatorsCount) {
    test::ConnectedHost host(0);
    Host& h = host.server.host;
    // Tabs separate the fields of texts such as the vote line, so a tab inside a name would shift
    // them.
    h.clients[0].name = "a\tb";
    h.clients[2].name = "plays";
    h.clients[3].name = "c";
    h.clients[0].spectator.mode = SpectatorMode::following;
    h.clients[1].spectator.mode = SpectatorMode::free_flight;  // no name
    h.clients[3].spectator.mode = SpectatorMode::free_flight;
    EXPECT_EQ(tab_safe_name(h.clients, 0), "a b");
    EXPECT_EQ(tab_safe_name(h.clients, 1), "");
    EXPECT_EQ(tab_safe_name(h.clients, 1000), "");
    NextSpectatorName cursor(h, 0, h.slot_count());
    EXPECT_EQ(cursor.next(), "a b");
    EXPECT_EQ(cursor.next(), "c");
    EXPECT_EQ(cursor.next(), std::nullopt);
}

TEST_F(Spectate, JoinRefusedWhilePlacesAreTakenThenGrantedWhenOneFrees) {
    h().max_players = 2;
    h().clients[0].name = "watcher";
    h().clients[0].sign_in = 42;
    host.put_player(1);
    host.put_player(2);
    host.put_spectator(0);
    h().clients[0].spectator.last_command = 33;
    h().last_periodic = host.server.now;
    handle_join(h(), game(), 0, host.server.console, host.server.now, host.log);
    EXPECT_EQ(host.sent(0), Texts{"print every player place is taken: keep watching until one frees up"});
    EXPECT_EQ(player(game(), 0), nullptr);

    // Client 1 starts to spectate, which frees one of the two places and lets the same request
    // succeed.
    handle_spectate(h(), game(), 1, host.server.now, host.log);
    host.log.clear();
    handle_join(h(), game(), 0, host.server.console, host.server.now, host.log);
    const Player* joined = player(game(), 0);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->steam_id, 42u);
    EXPECT_EQ(joined->last_cmd_number, 33u);
    EXPECT_TRUE(joined->alive());
    EXPECT_EQ(h().clients[0].spectator.mode, SpectatorMode::none);
    EXPECT_EQ(h().joined_steam_ids, std::vector<std::uint64_t>{42});
    // sent hands out only the texts since its last call, so the earlier refusal is not among these
    // two. The role change has to come before the spawn.
    Texts sent = host.sent(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "spectator 0");
    EXPECT_TRUE(sent[1].starts_with("spawn "));
    EXPECT_EQ(host.log, Texts{"watcher joined the game"});
    EXPECT_FALSE(h().last_periodic.has_value());
}

TEST_F(Spectate, JoinWhilePlayingIsRefused) {
    host.put_player(0);
    handle_join(h(), game(), 0, host.server.console, host.server.now, host.log);
    EXPECT_EQ(host.sent(0), Texts{"print you're already playing"});
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Spectate, NewClientJoiningCarriesNoCommandNumber) {
    h().clients[0].spectator.last_command = 99;  // left over from an earlier client
    // Client 0 is in no spectator mode, so the stored 99 is not its own and must not be carried
    // over, while the spectator in the join test above kept its 33. Without a sign-in no steam id
    // is recorded either.
    join_game(h(), game(), 0, host.server.console, host.server.now, host.log);
    EXPECT_EQ(player(game(), 0)->last_cmd_number, 0u);
    EXPECT_TRUE(h().joined_steam_ids.empty());
}

}  // namespace
}  // namespace varlo
