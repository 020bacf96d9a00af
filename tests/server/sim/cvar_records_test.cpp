#include "server/sim/cvar_records.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/cvar.hpp"
#include "game/pmove.hpp"
#include "server/sim/player_commands.hpp"
#include "tests/server/sim/player_command_game.hpp"

namespace varlo {
namespace {

// The records kept between uses must always equal what building them afresh
// from the cvars gives: after a set of any cvar the game reads, the very next
// read shows it.
TEST(CvarRecords, EverySetShowsInTheNextRead) {
    GameFixture game;
    // Read once first, so that every set below has records to make stale.
    EXPECT_EQ(current_game_rules(game.state, game.console), game_rules_from_cvars(game.cvars.rules, game.console));
    const std::size_t count = game.console.cvars.size();
    for (std::size_t index = 0; index < count; ++index) {
        const std::string name = game.console.cvars[index].name;
        SCOPED_TRACE(name);
        // Numbers the clamps of the records keep as they are, and a flag on.
        game.set(name, std::to_string(7 + index) + ".5");
        EXPECT_EQ(current_move_params(game.state, game.console), move_params_from_cvars(game.cvars.move, game.console));
        EXPECT_EQ(current_game_rules(game.state, game.console), game_rules_from_cvars(game.cvars.rules, game.console));
    }
}

// A copy of the console that then goes its own way is another set of
// values: records built from one are never taken for the other's.
TEST(CvarRecords, AConsoleCopyChangedApartIsNotMistakenForTheOriginal) {
    GameFixture game;
    Console copy = game.console;
    EXPECT_EQ(copy.cvar_stamp, game.console.cvar_stamp);
    game.set("g_damage_lg", "11");
    set_cvar(copy, *find_cvar(copy, "g_damage_lg"), "13");
    EXPECT_NE(copy.cvar_stamp, game.console.cvar_stamp);
    EXPECT_EQ(current_game_rules(game.state, game.console).damage_lg, 11);
    EXPECT_EQ(current_game_rules(game.state, copy).damage_lg, 13);
    EXPECT_EQ(current_game_rules(game.state, game.console).damage_lg, 11);
}

// A cvar set between two commands of one player moves the second command
// with the new value, exactly as parameters built for that command would.
TEST(CvarRecords, AMovementCvarSetBetweenTwoCommandsMovesTheSecond) {
    CommandGame game;
    game.stand(0, 0, 0);
    UserCmd forward = command(8000);
    forward.forward = 127;
    MoveState expected = game.at(0).move;

    game.run(0, forward);
    run_player_steps(expected, forward, game.state.world, move_params_from_cvars(game.cvars.move, game.console));
    EXPECT_EQ(game.at(0).move, expected);

    game.set("g_speed", "40");
    game.set("pmove_walkaccel", "3");
    game.run(0, forward);
    run_player_steps(expected, forward, game.state.world, move_params_from_cvars(game.cvars.move, game.console));
    EXPECT_EQ(game.at(0).move, expected);
    EXPECT_FLOAT_EQ(current_move_params(game.state, game.console).speed, 40.0f);
}

// A game rule set between two shots governs the second one.
TEST(CvarRecords, ADamageSetBetweenTwoShotsHitsWithTheNewDamage) {
    CommandGame game;
    game.stand(0, 0, 0);
    game.stand(1, 100, 0);
    const UserCmd fire = command(4000, lightning_gun, true);
    game.run(0, fire);
    ASSERT_EQ(game.at(1).health, 100 - 8);
    game.set("g_damage_lg", "30");
    // The next shot comes once the first one's reload has run out.
    ASSERT_EQ(game.run(0, fire, 13).back(), 2u);
    EXPECT_EQ(game.at(1).health, 100 - 8 - 30);
}

}  // namespace
}  // namespace varlo
