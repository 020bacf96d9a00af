/*
 * Checks which players a viewer receives in full and which hidden ones come as substitute records.
 * SnapshotSelector keeps one list of hidden players in sight for each connection slot. Its update
 * rebuilds them when the tick count has reached or passed a multiple of 25 since the update
 * before. Its select works out the hiding from the current state and cvars, but takes the records
 * from the kept lists, so the two can differ between rebuilds. Tests therefore set the tick, call
 * update and then select.
 */
#include "server/sim/snapshot_selection.hpp"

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

TEST(SnapshotSelection, OnTheSquareMapEveryoneIsIncluded) {
    GameFixture game;
    for (std::uint64_t slot : {0u, 1u, 3u, 6u}) game.put_player(slot);
    game.at(1).move.origin = {-1000, -1000, 24};
    game.at(3).move.origin = {1000, 1000, 24};
    game.at(6).move.origin = {0, 900, 24};
    SnapshotSelector selector;
    // The 8 is the number of connection slots, which also sets how many lists the selector keeps.
    selector.update(game.state, 8, game.console);

    const SnapshotSelection own = selector.select(game.state, 0, PlayerViewpoint{0}, game.console);
    EXPECT_EQ(own.players, (Slots{1, 3, 6}));
    EXPECT_TRUE(own.items.empty());
    // Client 7 has no player of its own, so nobody is left out.
    const SnapshotSelection camera = selector.select(game.state, 7, camera_at({0, 0, 500}), game.console);
    EXPECT_EQ(camera.players, (Slots{0, 1, 3, 6}));
    EXPECT_TRUE(camera.items.empty());
    const SnapshotSelection follower = selector.select(game.state, 7, PlayerViewpoint{3}, game.console);
    EXPECT_EQ(follower.players, (Slots{0, 1, 3, 6}));
}

TEST(SnapshotSelection, AFollowedSlotWithoutAPlayerSeesNothing) {
    GameFixture game;
    game.put_player(0);
    game.put_player(1);
    // Never updated, so it has no lists yet; select must cope with that.
    const SnapshotSelector selector;
    EXPECT_EQ(selector.select(game.state, 1, PlayerViewpoint{5}, game.console), SnapshotSelection{});
}

class SelectionCulling : public ::testing::Test {
protected:
    void SetUp() override {
        game.state.world = world_of({}, two_rooms_tree());
        game.put_player(0).move.origin = {100, 100, 0};    // cluster 0
        game.put_player(1).move.origin = {-100, 100, 0};   // cluster 1
        game.put_player(2).move.origin = {-100, -100, 0};  // cluster 2
        game.put_player(3).move.origin = {100, -100, 0};   // cluster 0
        selector.update(game.state, 8, game.console);
    }
    Slots players(std::uint64_t client, const Viewpoint& viewpoint) {
        return selector.select(game.state, client, viewpoint, game.console).players;
    }
    GameFixture game;
    SnapshotSelector selector;
};

TEST_F(SelectionCulling, LeavesOutPlayersInClustersTheViewCannotSee) {
    // Slot 3 shares cluster 0 with the viewer and slot 2 is in cluster 2, which cluster 0 sees.
    // Slot 1 in cluster 1 is culled.
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{2, 3}));
    EXPECT_EQ(players(1, PlayerViewpoint{1}), (Slots{2}));
    EXPECT_EQ(players(2, PlayerViewpoint{2}), (Slots{0, 1, 3}));
}

TEST_F(SelectionCulling, ABoxReachingIntoAVisibleRoomIsIncluded) {
    game.at(1).move.origin = {-10, 100, 0};  // the box reaches x = 5
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{1, 2, 3}));
    game.at(1).move.crouched = true;
    game.at(1).move.origin = {-100, 100, 0};
    // Back at x = -100 the box ends well short of room 0, so slot 1 is culled again.
    EXPECT_EQ(players(0, PlayerViewpoint{0}), (Slots{2, 3}));
}

TEST_F(SelectionCulling, AFollowedPlayerIsAlwaysIncluded) {
    // The spectator in slot 5 follows the player in room 1: it sees what that
    // player sees, and the player itself, though room 1 is not in its own row.
    game.state.world.tree->visibility_rows[1] = 0b100;
    // 0b100 sets only bit 2, so row 1 names cluster 2 and not cluster 1 itself. Slot 2 comes from
    // the row and slot 1 only from being followed.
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
        // The wall spans x from -160 to -140, between the fighter at the origin and slot 4 at x =
        // -300.
        game.state.world = world_of({Brush::from_box({-160, -100, -100}, {-140, 100, 100})});
        Player& a = game.put_player(0);
        a.fight = 1;
        game.put_player(1).move.origin = {200, 0, 0};
        game.at(1).fight = 0;
        game.put_player(2, 70).move.origin = {0, 300, 0};
        game.put_player(3).move.origin = {0, -500, 0};
        game.put_player(4).move.origin = {-300, 0, 0};
        // The square root of 282² + 282² is about 398.8, just inside the default hiding distance,
        // while slot 3 at 500 is outside it.
        game.put_player(5).move.origin = {282, -282, 0};
        // Three hits in four give the accuracy of 75 in the expected records. Slot 5 has no
        // history, so its record carries none.
        for (bool hit : {true, true, false, true}) push_hit_history(game.at(2), hit);
    }
    SnapshotSelection select(std::uint64_t client, const Viewpoint& viewpoint) {
        return selector.select(game.state, client, viewpoint, game.console);
    }
    // Jumps straight to the tick with a single update. No game tick runs, so players stay where
    // the test put them.
    void run_to_tick(std::uint64_t tick) {
        game.state.tick_count = tick;
        selector.update(game.state, 8, game.console);
    }
    GameFixture game;
    SnapshotSelector selector;
};

TEST_F(FightLockSelection, HidesPlayersNearALockedFighterButItsOpponent) {
    run_to_tick(25);
    const SnapshotSelection a = select(0, PlayerViewpoint{0});
    EXPECT_EQ(a.players, (Slots{1, 3}));
    // Only the hidden player in sight comes as a substitute record.
    EXPECT_EQ(a.items, (std::vector<SnapshotItem>{{2, 70, 75}, {5, 100, std::nullopt}}));
    // Slot 4 is near enough to be hidden, but the wall keeps it out of the list and so out of the
    // records.
    EXPECT_EQ(selector.fight_lock_lists()[0], (Slots{2, 5}));
}

TEST_F(FightLockSelection, NothingIsHiddenWithoutTheLockOrOutsideAFight) {
    game.set("g_fightlock", "0");
    run_to_tick(25);
    EXPECT_EQ(select(0, PlayerViewpoint{0}), (SnapshotSelection{{1, 2, 3, 4, 5}, {}}));
    game.set("g_fightlock", "1");
    // Only slot 0 leaves the fight, while slot 1 still names it as opponent; the viewer's own
    // fight decides whether anyone is hidden.
    game.at(0).fight.reset();
    run_to_tick(50);
    EXPECT_EQ(select(0, PlayerViewpoint{0}), (SnapshotSelection{{1, 2, 3, 4, 5}, {}}));
    // The third players themselves are not in a fight: they see everyone.
    EXPECT_EQ(select(2, PlayerViewpoint{2}).players, (Slots{0, 1, 3, 4, 5}));
}

TEST_F(FightLockSelection, TheHidingDistanceIsTheCvars) {
    game.set("g_lock_hide_dist", "250");
    run_to_tick(25);
    // The nearest third player is 300 units away, so 250 hides nobody.
    EXPECT_EQ(select(0, PlayerViewpoint{0}).players, (Slots{1, 2, 3, 4, 5}));
    game.set("g_lock_hide_dist", "600");
    // No update came in between: select reads the distance anew, and 600 covers even slot 3 at
    // 500.
    EXPECT_EQ(select(0, PlayerViewpoint{0}).players, (Slots{1}));
}

TEST_F(FightLockSelection, HidingFollowsEveryTickTheRecordsEvery25th) {
    run_to_tick(25);
    // Player 3 walks in, player 2 walks away behind the wall, player 5 dies.
    game.at(3).move.origin = {0, -300, 0};
    // About 304 units away, so slot 2 stays hidden, but the wall now blocks the view of it.
    game.at(2).move.origin = {-300, 50, 0};
    game.at(5).death_time = GameTime{};
    game.at(5).health = -20;
    for (std::uint64_t tick = 26; tick < 50; ++tick) {
        run_to_tick(tick);
        const SnapshotSelection a = select(0, PlayerViewpoint{0});
        // Slot 3 is hidden from the first tick after it moved, yet has no record until the next
        // rebuild.
        ASSERT_EQ(a.players, (Slots{1})) << tick;
        // The kept list with each player's current health.
        ASSERT_EQ(a.items, (std::vector<SnapshotItem>{{2, 70, 75}, {5, 0, std::nullopt}})) << tick;
    }
    run_to_tick(50);
    // The rebuild takes in slot 3 and drops slot 2 behind the wall and slot 5, which is dead.
    EXPECT_EQ(select(0, PlayerViewpoint{0}).items, (std::vector<SnapshotItem>{{3, 100, std::nullopt}}));
}

TEST_F(FightLockSelection, ARunOfTicksPastAMultipleOf25StillRebuilds) {
    run_to_tick(23);
    EXPECT_TRUE(select(0, PlayerViewpoint{0}).items.empty());
    // Going from 23 to 27 passes 25 without landing on it. A plain test for a remainder of zero
    // would miss this rebuild.
    run_to_tick(27);
    EXPECT_EQ(selector.fight_lock_lists()[0], (Slots{2, 5}));
    game.at(2).move.origin = {-300, 50, 0};
    run_to_tick(49);
    // No multiple of 25 lies after 27 and up to 49, so slot 2 stays listed although the wall hides
    // it by now.
    EXPECT_EQ(selector.fight_lock_lists()[0], (Slots{2, 5}));
    run_to_tick(53);
    EXPECT_EQ(selector.fight_lock_lists()[0], (Slots{5}));
}

TEST_F(FightLockSelection, AFirstUpdateOffTheIntervalWaits) {
    run_to_tick(7);
    // The first update has no earlier tick to measure from and 7 is no multiple of 25, so the
    // lists get their size but stay empty.
    EXPECT_EQ(selector.fight_lock_lists(), std::vector<Slots>(8));
    run_to_tick(24);
    EXPECT_EQ(selector.fight_lock_lists(), std::vector<Slots>(8));
}

TEST_F(FightLockSelection, SubstituteRecordsClampHealthAndSkipPlayersWhoLeft) {
    run_to_tick(25);
    // No update follows: the record takes the health at the time of select and clamps it to 32767.
    game.at(2).health = 40000;
    EXPECT_EQ(select(0, PlayerViewpoint{0}).items, (std::vector<SnapshotItem>{{2, 32767, 75}, {5, 100, std::nullopt}}));
    // The kept list still names slot 2, so select has to check that the slot holds a player before
    // it makes a record.
    game.state.players[2].reset();
    EXPECT_EQ(select(0, PlayerViewpoint{0}).items, (std::vector<SnapshotItem>{{5, 100, std::nullopt}}));
}

TEST_F(FightLockSelection, ASpectatorFollowingTheFighterGetsItsHidingAndTheFighter) {
    run_to_tick(25);
    const SnapshotSelection follower = select(7, PlayerViewpoint{0});
    EXPECT_EQ(follower.players, (Slots{0, 1, 3}));
    // The records come from the list of the followed slot 0, not from that of client 7.
    EXPECT_EQ(follower.items, select(0, PlayerViewpoint{0}).items);
    // A free camera on the same spot has no hiding and no records.
    EXPECT_EQ(select(7, camera_at({0, 0, 0})), (SnapshotSelection{{0, 1, 2, 3, 4, 5}, {}}));
}

TEST_F(FightLockSelection, ListsFollowTheConnectionSlots) {
    run_to_tick(25);
    ASSERT_EQ(selector.fight_lock_lists().size(), 8u);
    EXPECT_EQ(selector.fight_lock_lists()[1], (Slots{2, 5}));  // 360 and 294 units from slot 1
    game.state.tick_count = 26;
    // Tick 26 brings no rebuild, yet the number of lists follows the slots at once and slot 0
    // keeps its list.
    selector.update(game.state, 1, game.console);
    EXPECT_EQ(selector.fight_lock_lists(), (std::vector<Slots>{{2, 5}}));
    // Slot 1 now lies past the end of the lists, which has to mean no records rather than a read
    // out of range.
    EXPECT_TRUE(select(1, PlayerViewpoint{1}).items.empty());
    selector.update(game.state, 3, game.console);
    // Growing again does not bring back slot 1's old list; the new ones start empty.
    EXPECT_EQ(selector.fight_lock_lists(), (std::vector<Slots>{{2, 5}, {}, {}}));
}

}  // namespace
}  // namespace varlo
