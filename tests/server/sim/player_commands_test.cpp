/*
 * Checks how numbered client commands are picked, bounded and run on the player in a slot. The
 * first two suites feed table rows straight to new_commands and sanitised_command. The later ones
 * drive run_player_commands and run_player_command on a CommandGame and read the effects back from
 * the player in the game state. CommandGame's run helper numbers each message on from
 * last_cmd_number, so a command is taken as new only because the one before it was recorded. The
 * time budget binds only where a test moves join_time up to the clock.
 */
#include "server/sim/player_commands.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/sim/player_command_game.hpp"

namespace varlo {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// new_commands

struct SelectionCase {
    const char* name;
    // A number is newer when it lies 1 to 0x7fffffff ahead of this one, counted modulo 2^32. With
    // 5 here, 5 + 0x7fffffff is new and 5 + 0x80000000 is old.
    std::uint32_t last;
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint32_t> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in a failure instead
// of the raw bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class NewCommands : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(NewCommands, KeepsTheNewerOnesOldestFirst) {
    const SelectionCase& c = GetParam();
    std::vector<NumberedCmd> message;
    // The duration doubles as a tag equal to the number, so the loop below notices if sorting
    // parts a command from its number.
    for (const std::uint32_t number : c.numbers) message.push_back({.number = number, .cmd = command(number)});
    std::vector<std::uint32_t> numbers;
    for (const NumberedCmd& kept : new_commands(c.last, message)) {
        EXPECT_EQ(kept.cmd.duration_us, kept.number);  // each keeps its own command
        numbers.push_back(kept.number);
    }
    EXPECT_EQ(numbers, c.expected);
}

// In numbers_wrap the last number is 4294967294, so 4294967295, 0 and 1 lie 1, 2 and 3 ahead and
// come out in that order, although 0 and 1 are smaller as plain integers. In
// repeats_keep_their_order both 7s stay: each number is compared with the last one seen, not with
// the others in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewCommands,
    ::testing::Values(SelectionCase{"resent_ones_skipped", 11, {10, 11, 12}, {12}},
                      SelectionCase{"numbers_wrap", 4294967294u, {1, 4294967295u, 0}, {4294967295u, 0, 1}},
                      SelectionCase{"nothing_new", 7, {5, 6, 7}, {}},
                      SelectionCase{"half_the_space_ahead_is_new", 5, {5u + 0x7fffffffu}, {5u + 0x7fffffffu}},
                      SelectionCase{"beyond_half_the_space_is_old", 5, {5u + 0x80000000u}, {}},
                      SelectionCase{"repeats_keep_their_order", 5, {7, 6, 7}, {6, 7, 7}},
                      SelectionCase{"newest_first_comes_oldest_first", 4294967293u, {2, 9, 0, 4294967295u, 1, 4294967294u},
                                    {4294967294u, 4294967295u, 0, 1, 2, 9}}),
    [](const auto& item) { return std::string(item.param.name); });

// sanitised_command

struct SanitiseCase {
    const char* name;
    std::uint32_t duration_us;
    float yaw;
    float pitch;
    std::uint32_t expected_duration_us;
    float expected_yaw;
    float expected_pitch;
};

void PrintTo(const SanitiseCase& c, std::ostream* out) { *out << c.name; }

class SanitisedCommand : public ::testing::TestWithParam<SanitiseCase> {};

TEST_P(SanitisedCommand, BoundsDurationAndAngles) {
    const SanitiseCase& c = GetParam();
    // These angles occur in no row as input, so finding them in the result proves that they came
    // from the previous command.
    UserCmd previous;
    previous.yaw = 33;
    previous.pitch = -12;
    UserCmd cmd = command(c.duration_us);
    cmd.yaw = c.yaw;
    cmd.pitch = c.pitch;
    // A field without a bound of its own, which has to pass through unchanged.
    cmd.forward = 99;
    const UserCmd sane = sanitised_command(cmd, previous);
    EXPECT_EQ(sane.duration_us, c.expected_duration_us);
    // NaN compares unequal to everything, itself included, so a NaN that slipped through would
    // fail here.
    EXPECT_EQ(sane.yaw, c.expected_yaw);
    EXPECT_EQ(sane.pitch, c.expected_pitch);
    EXPECT_EQ(sane.forward, 99);
}

// One angle that is not finite throws away both: a NaN yaw with pitch 5 gives 33 and -12, not 33
// and 5. A finite pitch is clamped to 90 either way, while a finite yaw is left as it is, so 720
// is not wrapped to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitisedCommand,
    ::testing::Values(SanitiseCase{"long_command_cut", 500000, 10, 5, 200000, 10, 5},
                      SanitiseCase{"longest_kept", 200000, 10, 5, 200000, 10, 5},
                      SanitiseCase{"nan_yaw_keeps_both_previous", 4000, nan, 5, 4000, 33, -12},
                      SanitiseCase{"infinite_pitch_keeps_both_previous", 4000, 10, -inf, 4000, 33, -12},
                      SanitiseCase{"pitch_beyond_down", 4000, 10, 135, 4000, 10, 90},
                      SanitiseCase{"pitch_beyond_up", 4000, 10, -135, 4000, 10, -90},
                      SanitiseCase{"yaw_unbounded", 4000, 720, 0, 4000, 720, 0}),
    [](const auto& item) { return std::string(item.param.name); });

// run_player_commands

TEST(RunPlayerCommands, RunsOnlyTheNewerCommandsAndRecordsTheLast) {
    CommandGame game;
    Player& runner = game.stand(0, 0, 0);
    runner.last_cmd_number = 11;
    UserCmd last = command(6000);
    last.yaw = 45;
    const std::vector<NumberedCmd> message{{10, command(4000)}, {11, command(4000)}, {12, last}};
    run_player_commands(game.state, 0, message, game.console);
    EXPECT_EQ(runner.last_cmd_number, 12u);
    // Only command 12 is charged; running all three would give 14000.
    EXPECT_EQ(runner.command_time_us, 6000u);
    EXPECT_EQ(runner.last_cmd, last);
    EXPECT_EQ(runner.move.step_time_us, 2000u);  // one 4 ms step ran

    // The last number is now 12, so sending the same message again must charge no time.
    run_player_commands(game.state, 0, message, game.console);  // all old now
    EXPECT_EQ(runner.command_time_us, 6000u);
}

TEST(RunPlayerCommands, ALongCommandCountsAsTwoHundredMilliseconds) {
    CommandGame game;
    game.stand(0, 0, 0);
    game.run(0, command(500000));
    // The cut comes before the time is charged and before the command is stored, so neither place
    // shows 500000.
    EXPECT_EQ(game.at(0).command_time_us, 200000u);
    EXPECT_EQ(game.at(0).last_cmd.duration_us, 200000u);
}

TEST(RunPlayerCommands, AnEmptySlotIsLeftAlone) {
    CommandGame game;
    const std::vector<NumberedCmd> message{{1, command(4000)}};
    // Slot 3 lies past the end of an empty list, which must not grow. After the resize, slot 1
    // exists but holds no player, and none may be made for it.
    run_player_commands(game.state, 3, message, game.console);
    EXPECT_TRUE(game.state.players.empty());
    game.state.players.resize(2);
    run_player_commands(game.state, 1, message, game.console);
    EXPECT_FALSE(game.state.players[1].has_value());
}

TEST(RunPlayerCommands, ARankedFightKeepsTheLightningGunOut) {
    for (const bool ranked : {false, true}) {
        CommandGame game;
        game.stand(1, 500, 0);
        // The reference is taken after the last player is put in, because growing the player list
        // may move the players already there.
        Player& fighter = game.stand(0, 0, 0);
        fighter.fight = 1;
        fighter.fight_ranked = ranked;
        // 200 commands of 4 ms make 800 ms, time enough for the unranked player to finish changing
        // to the knife.
        game.run(0, command(4000, knife), 200);
        EXPECT_EQ(game.at(0).move.weapon, ranked ? lightning_gun : knife) << "ranked " << ranked;
        // The stored command carries the replaced weapon too, not the one the client asked for.
        EXPECT_EQ(game.at(0).last_cmd.weapon, ranked ? lightning_gun : knife) << "ranked " << ranked;
    }
}

struct DeadCase {
    const char* name;
    std::uint32_t dead_ms;  // game time since the death
    bool attack;
    bool respawns;
};

void PrintTo(const DeadCase& c, std::ostream* out) { *out << c.name; }

class DeadPlayerCommands : public ::testing::TestWithParam<DeadCase> {};

TEST_P(DeadPlayerCommands, FireRespawnsAfterTheDelayAndNothingElseHappens) {
    const DeadCase& c = GetParam();
    CommandGame game;
    Player& dead = game.stand(0, 0, 0);
    dead.health = 0;
    dead.move.locked = true;
    // Counted back from the fixture's clock of 100 s. A death 1699 ms ago is at 98,301,000,000 ns,
    // which splits into 98 s and 301,000,000 ns.
    const std::uint64_t death_ns = 100'000'000'000ull - std::uint64_t{c.dead_ms} * 1'000'000;
    dead.death_time = GameTime{.seconds = death_ns / 1'000'000'000,
                               .nanoseconds = static_cast<std::uint32_t>(death_ns % 1'000'000'000)};
    // Not zero, so a weapon that cycled during the command would show as a changed count.
    dead.reload_ms = 30;
    game.run(0, command(4000, lightning_gun, c.attack));

    const Player& after = game.at(0);
    // A dead player's command still counts as seen, or the client could send it again and have it
    // run later.
    EXPECT_EQ(after.last_cmd_number, 1u);
    // The press that respawns the player does not fire a shot as well.
    EXPECT_EQ(after.lg_shots, 0u);
    EXPECT_EQ(after.alive(), c.respawns);
    EXPECT_EQ(game.state.events.size(), c.respawns ? 1u : 0u);
    if (c.respawns) {
        EXPECT_TRUE(std::holds_alternative<Respawn>(game.state.events[0]));
    } else {
        EXPECT_EQ(after.reload_ms, 30);  // the weapon does not cycle
    }
}

// The delay is inclusive: 1699 ms is too early and 1700 ms is enough. Waiting longer does not
// respawn anyone without the fire button.
INSTANTIATE_TEST_SUITE_P(Cases, DeadPlayerCommands,
                         ::testing::Values(DeadCase{"fire_before_the_delay", 1699, true, false},
                                           DeadCase{"fire_at_the_delay", 1700, true, true},
                                           DeadCase{"no_fire_after_the_delay", 5000, false, false}),
                         [](const auto& item) { return std::string(item.param.name); });

// run_player_command: the same body without the number filter and the
// time budget, as the client's own game runs its player.

TEST(RunPlayerCommand, RunsEveryCommandGivenWithoutNumbersOrBudget) {
    CommandGame game;
    Player& runner = game.stand(0, 0, 0);
    // Through run_player_commands this start would leave room for only 62 of the 100 commands
    // below.
    runner.join_time = game.state.clock;  // no game time since joining
    runner.last_cmd_number = 7;
    for (int i = 0; i < 100; ++i) run_player_command(game.state, 0, command(4000, lightning_gun, true), game.console);
    EXPECT_EQ(runner.command_time_us, 400000u) << "past the 250 ms a message's commands may cover";
    EXPECT_EQ(runner.last_cmd_number, 7u) << "numbers are the messages' business";
    EXPECT_GT(runner.lg_shots, 0u) << "and it fires";
}

TEST(RunPlayerCommand, IsMadeSafeAndRankedFightsKeepTheLightningGun) {
    CommandGame game;
    game.stand(1, 500, 0);
    Player& fighter = game.stand(0, 0, 0);
    fighter.fight = 1;
    fighter.fight_ranked = true;
    UserCmd wild = command(500000, knife);
    wild.pitch = 120;
    run_player_command(game.state, 0, wild, game.console);
    EXPECT_EQ(fighter.last_cmd.duration_us, 200000u);
    EXPECT_EQ(fighter.last_cmd.pitch, 90);
    EXPECT_EQ(fighter.last_cmd.weapon, lightning_gun);
    EXPECT_EQ(fighter.move.step_time_us, 0u) << "fifty whole steps";

    // Slot 5 is past the end of the two-player list.
    run_player_command(game.state, 5, command(4000), game.console);
    EXPECT_EQ(game.state.players.size(), 2u) << "an unknown slot is left alone";
}

// The command-time budget

TEST(CommandBudget, CommandsBeyondTheGameTimeSinceJoiningAreDropped) {
    CommandGame game;
    Player& hacker = game.stand(0, 0, 0);
    // The budget is the game time since joining plus 250 ms. With no time passed, 62 commands use
    // 248 ms and a 63rd would reach 252 ms.
    hacker.join_time = game.state.clock;
    // 250 ms of allowance hold 62 commands of 4 ms; the rest are dropped
    // whole: no movement, no shot, but they count as seen.
    const std::vector<std::uint32_t> shots = game.run(0, command(4000, lightning_gun, true), 1000);
    EXPECT_EQ(game.at(0).command_time_us, 248000u);
    EXPECT_EQ(game.at(0).last_cmd_number, 1000u);

    // The same start with only the 62 commands that fit. Equal shots and movement show that the
    // 938 dropped ones left no trace.
    CommandGame honest;
    honest.stand(0, 0, 0).join_time = honest.state.clock;
    const std::vector<std::uint32_t> honest_shots = honest.run(0, command(4000, lightning_gun, true), 62);
    EXPECT_EQ(shots.back(), honest_shots.back());
    EXPECT_EQ(game.at(0).move, honest.at(0).move);

    // Game time gives more room.
    game.state.clock.seconds += 1;
    game.run(0, command(4000, lightning_gun, true), 300);
    // The limit is now 1250 ms. From 248 ms another 250 commands fit, ending at 1248 ms, and the
    // last 50 of the 300 are dropped.
    EXPECT_EQ(game.at(0).command_time_us, 1248000u);
}

TEST(CommandBudget, ALongCommandThatWouldOverrunIsDroppedButAShortOneStillFits) {
    CommandGame game;
    Player& runner = game.stand(0, 0, 0);
    runner.join_time = game.state.clock;
    // With 100 ms used, a 200 ms command would end at 300 ms and is dropped. A 150 ms one ends
    // exactly on the 250 ms limit, which is still allowed, so a dropped command does not block a
    // later one.
    runner.command_time_us = 100000;
    game.run(0, command(200000));
    EXPECT_EQ(game.at(0).command_time_us, 100000u);
    game.run(0, command(150000));
    EXPECT_EQ(game.at(0).command_time_us, 250000u);
    EXPECT_EQ(game.at(0).last_cmd_number, 2u);
}

}  // namespace
}  // namespace varlo
