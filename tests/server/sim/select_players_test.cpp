#include "server/sim/snapshot_contents.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "tests/support/test_worlds.hpp"
#include "world/brush.hpp"

namespace varlo {
namespace {

using Slots = std::vector<std::uint64_t>;
using test::two_rooms_tree;
using test::world_of;

CameraViewpoint camera_at(const Vec3& origin) {
    CameraViewpoint camera;
    camera.camera.origin = origin;
    return camera;
}

Slots select(const GameFixture& game, std::uint64_t client, const Viewpoint& viewpoint) {
    return select_players(game.state, client, viewpoint, game_rules_from_cvars(game.state.cvars.rules, game.console));
}

TEST(SelectPlayers, OnTheSquareMapEveryoneIsIncluded) {
    GameFixture game;
    for (std::uint64_t slot : {0u, 1u, 3u, 6u}) game.put_player(slot);
    game.at(1).move.origin = {-1000, -1000, 24};
    game.at(3).move.origin = {1000, 1000, 24};
    game.at(6).move.origin = {0, 900, 24};

    EXPECT_EQ(select(game, 0, PlayerViewpoint{0}), (Slots{1, 3, 6}));
    EXPECT_EQ(select(game, 7, camera_at({0, 0, 500})), (Slots{0, 1, 3, 6}));
    EXPECT_EQ(select(game, 7, PlayerViewpoint{3}), (Slots{0, 1, 3, 6}));
}

TEST(SelectPlayers, AFollowedSlotWithoutAPlayerSeesNothing) {
    GameFixture game;
    game.put_player(0);
    game.put_player(1);
    EXPECT_EQ(select(game, 1, PlayerViewpoint{5}), Slots{});
}

class SelectionCulling : public ::testing::Test {
protected:
    void SetUp() override {
        game.state.world = world_of({}, two_rooms_tree());
        game.put_player(0).move.origin = {100, 100, 0};    // cluster 0
        game.put_player(1).move.origin = {-100, 100, 0};   // cluster 1
        game.put_player(2).move.origin = {-100, -100, 0};  // cluster 2
        game.put_player(3).move.origin = {100, -100, 0};   // cluster 0
    }
    Slots players(std::uint64_t client, const Viewpoint& viewpoint) { return select(game, client, viewpoint); }
    GameFixture game;
};

TEST_F(SelectionCulling, LeavesOutPlayersInClustersTheViewCannotSee) {
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{2, 3}));
    EXPECT_EQ(players(1, PlayerViewpoint{1}), (Slots{2}));
    EXPECT_EQ(players(2, PlayerViewpoint{2}), (Slots{0, 1, 3}));
}

TEST_F(SelectionCulling, ABoxReachingIntoAVisibleRoomIsIncluded) {
    game.at(1).move.origin = {-10, 100, 0};  // the box reaches x = 5
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2, 3}));
    game.at(1).move.crouched = true;
    game.at(1).move.origin = {-100, 100, 0};
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{2, 3}));
}

TEST_F(SelectionCulling, AFollowedPlayerIsAlwaysIncluded) {
    // The spectator in slot 5 follows the player in room 1: it sees what that
    // player sees, and the player itself, though room 1 is not in its own row.
    game.state.world.tree->visibility_rows[1] = 0b100;
    EXPECT_EQ(players(5, PlayerViewpoint{1}), (Slots{1, 2}));
}

TEST_F(SelectionCulling, AFreeCameraSeesWhatItsClusterSees) {
    EXPECT_EQ(players(5, camera_at({-100, 100, 0})), (Slots{1, 2}));
    EXPECT_EQ(players(5, camera_at({100, 100, 0})), (Slots{0, 2, 3}));
    // The client's own slot never comes back to it.
    EXPECT_EQ(players(3, camera_at({100, 100, 0})), (Slots{0, 2}));
}

// Slots 0 and 1 fight at 200 units; around the fighter in slot 0 stand a
// player 300 units away in the open (2), one 500 units away (3), one 300
// units away behind a wall (4), and one 399 units away (5).
class FightLockSelection : public ::testing::Test {
protected:
    void SetUp() override {
        game.set("g_fightlock", "1");
        game.state.world = world_of({Brush::from_box({-160, -100, -100}, {-140, 100, 100})});
        Player& a = game.put_player(0);
        a.fight = 1;
        game.put_player(1).move.origin = {200, 0, 0};
        game.at(1).fight = 0;
        game.put_player(2, 70).move.origin = {0, 300, 0};
        game.put_player(3).move.origin = {0, -500, 0};
        game.put_player(4).move.origin = {-300, 0, 0};
        game.put_player(5).move.origin = {282, -282, 0};
    }
    Slots players(std::uint64_t client, const Viewpoint& viewpoint) { return select(game, client, viewpoint); }
    GameFixture game;
};

TEST_F(FightLockSelection, HidesPlayersNearALockedFighterButItsOpponent) {
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 3}));
}

TEST_F(FightLockSelection, NothingIsHiddenWithoutTheLockOrOutsideAFight) {
    game.set("g_fightlock", "0");
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2, 3, 4, 5}));
    game.set("g_fightlock", "1");
    game.at(0).fight.reset();
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2, 3, 4, 5}));
    // The third players themselves are not in a fight: they see everyone.
    EXPECT_EQ(players(2, PlayerViewpoint{2}), (Slots{0, 1, 3, 4, 5}));
}

TEST_F(FightLockSelection, TheHidingDistanceIsTheCvars) {
    game.set("g_lock_hide_dist", "250");
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2, 3, 4, 5}));
    game.set("g_lock_hide_dist", "600");
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1}));
}

TEST_F(FightLockSelection, HidingFollowsEveryTick) {
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 3}));
    // Player 3 walks in: hidden at once; player 2 walks off past the distance.
    game.at(3).move.origin = {0, -300, 0};
    game.at(2).move.origin = {0, 450, 0};
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2}));
}

TEST_F(FightLockSelection, ASpectatorFollowingTheFighterGetsItsHidingAndTheFighter) {
    EXPECT_EQ(players(7, PlayerViewpoint{0}), (Slots{0, 1, 3}));
    // A free camera on the same spot has no hiding.
    EXPECT_EQ(players(7, camera_at({0, 0, 0})), (Slots{0, 1, 2, 3, 4, 5}));
}

// The health and accuracy a snapshot carries of a player.
TEST(SnapshotItem, ClampsHealthToItsFieldAndCarriesTheAccuracy) {
    Player seen;
    for (bool hit : {true, true, false, true}) push_hit_history(seen, hit);
    struct Case {
        std::int32_t health;
        std::int16_t carried;
    };
    for (const Case c : {Case{70, 70}, Case{40000, 32767}, Case{-20, 0}, Case{0, 0}, Case{32767, 32767}}) {
        seen.health = c.health;
        EXPECT_EQ(snapshot_item(2, seen), (SnapshotItem{2, c.carried, 75})) << c.health;
    }
    EXPECT_EQ(snapshot_item(5, Player{}).accuracy, std::nullopt);
}

}  // namespace
}  // namespace varlo
