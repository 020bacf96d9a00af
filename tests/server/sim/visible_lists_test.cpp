#include "server/sim/visible_lists.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"
#include "world/brush.hpp"

namespace varlo {
namespace {

using Slots = std::vector<std::uint64_t>;

// Slots 0 and 1 may fight at 200 units; around slot 0 stand a player 300
// units away in the open (2), one 500 units away (3), one 300 units away
// behind a wall (4) and one 399 units away (5). 2 and 3 are 800 units apart,
// beyond the lightning gun's 768.
class VisibleListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        game.state.world = *World::build("arena", {Brush::from_box({-160, -100, -100}, {-140, 100, 100})}, {}, {},
                                         {}, {});
        game.put_player(0);
        game.put_player(1).move.origin = {200, 0, 0};
        game.put_player(2).move.origin = {0, 300, 0};
        game.put_player(3).move.origin = {0, -500, 0};
        game.put_player(4).move.origin = {-300, 0, 0};
        game.put_player(5).move.origin = {282, -282, 0};
    }
    void lock_fight() {
        game.set("g_fightlock", "1");
        game.at(0).fight = 1;
        game.at(1).fight = 0;
    }
    void run_to_tick(std::uint64_t tick, std::size_t slots = 8) {
        game.state.tick_count = tick;
        update_visible_lists(lists, game.state, slots, game_rules_from_cvars(game.state.cvars.rules, game.console));
    }
    GameFixture game;
    VisibleLists lists;
};

TEST_F(VisibleListsTest, APlayerSeesEveryoneInSightAndInRange) {
    run_to_tick(25);
    ASSERT_EQ(lists.by_slot.size(), 8u);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 2, 3, 5}));  // 4 is behind the wall
    EXPECT_EQ(lists.by_slot[2], (Slots{0, 1, 4, 5}));  // 3 is out of range
    EXPECT_EQ(lists.by_slot[6], Slots{});               // no player
}

TEST_F(VisibleListsTest, ALockedFighterSeesOnlyItsOpponentAndPlayersFarEnough) {
    lock_fight();
    run_to_tick(25);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 3}));
    // Slot 1 is 360 units from 2 and 294 from 5; 3 is 539 away.
    EXPECT_EQ(lists.by_slot[1], (Slots{0, 3}));
    // The others are not fighting: nothing is hidden from them.
    EXPECT_EQ(lists.by_slot[2], (Slots{0, 1, 4, 5}));

    game.set("g_lock_hide_dist", "250");
    run_to_tick(50);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 2, 3, 5}));
}

TEST_F(VisibleListsTest, TheDeadAreNotSeenAndTheDeadSeeNobody) {
    game.at(2).death_time = GameTime{};
    game.at(2).health = -20;
    run_to_tick(25);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 3, 5}));
    EXPECT_EQ(lists.by_slot[2], Slots{});
}

TEST_F(VisibleListsTest, RebuiltOnlyWhenTheTicksReachAMultipleOf25) {
    run_to_tick(7);
    EXPECT_EQ(lists.by_slot, std::vector<Slots>(8));
    run_to_tick(24);
    EXPECT_EQ(lists.by_slot, std::vector<Slots>(8));
    run_to_tick(25);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 2, 3, 5}));

    // Kept between rebuilds, though player 2 walked behind the wall and 5 left.
    game.at(2).move.origin = {-300, 50, 0};
    game.state.players[5].reset();
    for (std::uint64_t tick = 26; tick < 50; ++tick) {
        run_to_tick(tick);
        ASSERT_EQ(lists.by_slot[0], (Slots{1, 2, 3, 5})) << tick;
    }
    run_to_tick(50);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 3}));

    // A pass that ran ticks 74 to 76 stepped over 75 and rebuilds.
    game.at(2).move.origin = {0, 300, 0};
    run_to_tick(73);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 3}));
    run_to_tick(76);
    EXPECT_EQ(lists.by_slot[0], (Slots{1, 2, 3}));
}

TEST_F(VisibleListsTest, TheTableFollowsTheSlotCount) {
    run_to_tick(25);
    run_to_tick(26, 3);
    EXPECT_EQ(lists.by_slot, (std::vector<Slots>{{1, 2, 3, 5}, {0, 2, 3, 5}, {0, 1, 4, 5}}));
    run_to_tick(27, 5);
    EXPECT_EQ(lists.by_slot, (std::vector<Slots>{{1, 2, 3, 5}, {0, 2, 3, 5}, {0, 1, 4, 5}, {}, {}}));
    // Rebuilt, the new slots fill in too.
    run_to_tick(50, 5);
    EXPECT_EQ(lists.by_slot[3], (Slots{0, 1, 4, 5}));
}

TEST(ListRebuildDue, WhenARunOfTicksReachesAMultipleOfTheInterval) {
    struct Case {
        std::optional<std::uint64_t> last_tick;
        std::uint64_t tick;
        bool due;
    };
    const Case cases[] = {
        {std::nullopt, 0, true}, {std::nullopt, 7, false}, {std::nullopt, 25, true},
        {24, 25, true},          {25, 26, false},          {26, 49, false},
        {49, 50, true},          {23, 27, true},           {25, 25, false},
        {60, 50, true},          {60, 51, false},  // the count went back: a multiple itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list_rebuild_due(c.last_tick, c.tick), c.due)
            << (c.last_tick ? std::to_string(*c.last_tick) : "none") << " to " << c.tick;
    }
}

}  // namespace
}  // namespace varlo
