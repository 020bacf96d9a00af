/*
 * Plays runs of player commands through a game and checks when the lightning gun and the knife
 * fire, how they reload, what they reach and what damage they deal. A test places players with
 * stand(), feeds commands to slot 0 through run() and reads the state left in the players. Time
 * passes by commands, so a wait is written as idle ones: 25 commands of 4 ms are 100 ms.
 */
#include "server/sim/weapons.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/sim/player_command_game.hpp"

namespace varlo {
namespace {

// Turns the running shot count after each command into the indexes of the commands that fired:
// counts 1, 1, 1, 2 give 0 and 3. The count is taken to start at 0, so the shooter must not have
// fired before.
std::vector<int> shot_commands(const std::vector<std::uint32_t>& shots) {
    std::vector<int> fired;
    std::uint32_t before = 0;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        if (shots[i] != before) fired.push_back(static_cast<int>(i));
        before = shots[i];
    }
    return fired;
}

// The lightning gun's rate

TEST(LightningGun, HeldTriggerFiresTwentyShotsPerSecond) {
    CommandGame game;
    game.stand(0, 0, 0);
    // Four seconds of 4 ms commands.
    const std::vector<int> fired = shot_commands(game.run(0, command(4000, lightning_gun, true), 1000));
    ASSERT_EQ(fired.size(), 80u);
    EXPECT_EQ(fired.front(), 0);
    std::vector<int> gaps;
    for (std::size_t i = 1; i < fired.size(); ++i) gaps.push_back(fired[i] - fired[i - 1]);
    // 50 ms is 12.5 commands. The first reload runs out on the 13th command, 2 ms over; taken off
    // the next reload, that leaves 48 ms, exactly 12 commands. The gaps alternate 13, 12, 13 and
    // end on a long one: 40 long, 39 short.
    EXPECT_EQ(std::ranges::count(gaps, 12) + std::ranges::count(gaps, 13), 79);
    EXPECT_EQ(std::ranges::count(gaps, 12), 39);  // as many short gaps as long ones
}

struct CarryCase {
    const char* name;
    std::uint32_t duration_us;
    int commands;
    std::uint32_t shots;  // with the leftover carried; one shot per 50 ms from the first
};

// GoogleTest finds this by the argument's type and shows the name in a failure instead of the
// struct's bytes.
void PrintTo(const CarryCase& c, std::ostream* out) { *out << c.name; }

class ReloadCarry : public ::testing::TestWithParam<CarryCase> {};

// At 30 ms a command, the last of 50 starts at 1470 ms: 29 whole intervals and the first shot give
// 30. Were the leftover dropped, each shot would wait two full commands, 60 ms, and only 25 would
// be fired.
TEST_P(ReloadCarry, TheLeftoverKeepsTheAverageRateExact) {
    const CarryCase& c = GetParam();
    CommandGame game;
    game.stand(0, 0, 0);
    EXPECT_EQ(game.run(0, command(c.duration_us, lightning_gun, true), c.commands).back(), c.shots);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReloadCarry,
                         ::testing::Values(CarryCase{"seven_ms", 7000, 100, 14},    // 0 ... 693 ms
                                           CarryCase{"eleven_ms", 11000, 100, 22},  // 0 ... 1089 ms
                                           CarryCase{"thirty_ms", 30000, 50, 30},   // 0 ... 1470 ms
                                           CarryCase{"exact_fifty", 50000, 10, 10}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(LightningGun, ReleasingAfterTheReloadRanOutLetsTheNextPressFireAtOnce) {
    CommandGame game;
    game.stand(0, 0, 0);
    game.run(0, command(4000, lightning_gun, true));
    EXPECT_EQ(game.at(0).reload_ms, 50);
    game.run(0, command(4000), 5);  // still cycling: the reload runs on
    EXPECT_EQ(game.at(0).reload_ms, 30);
    // These 40 ms outlast the 30 left: the reload stops at 0 and the 10 ms over are lost.
    game.run(0, command(4000), 10);
    EXPECT_EQ(game.at(0).reload_ms, 0);
    game.run(0, command(1000, lightning_gun, true));
    EXPECT_EQ(game.at(0).lg_shots, 2u);
    EXPECT_EQ(game.at(0).reload_ms, 50);  // nothing carried after a release
}

// The trigger is held while the knife is still in hand: no shot is counted and no reload begins.
TEST(LightningGun, ARunningWeaponSwitchHoldsFire) {
    CommandGame game;
    game.stand(0, 0, 0, 0, knife);
    game.run(0, command(4000, lightning_gun, true));  // starts putting the knife away
    EXPECT_TRUE(game.at(0).move.dropping || game.at(0).move.weapon_timer > 0);
    EXPECT_EQ(game.at(0).lg_shots, 0u);
    EXPECT_EQ(game.at(0).reload_ms, 0);
}

// What the beam hits

TEST(LightningGun, AHitDamagesAndIsRecorded) {
    CommandGame game;
    game.stand(0, 0, 0);
    game.stand(1, 300, 0);
    game.run(0, command(4000, lightning_gun, true));
    const Player& shooter = game.at(0);
    EXPECT_EQ(game.at(1).health, 92);
    EXPECT_EQ(shooter.lg_shots, 1u);
    EXPECT_EQ(shooter.lg_hits, 1u);
    EXPECT_EQ(shooter.hit_history, (std::deque<bool>{true}));
    EXPECT_EQ(shooter.last_attack_time, game.state.clock);
}

struct BeamCase {
    const char* name;
    Vec3 target;  // origin
    bool crouched_shooter;
    float yaw;
    bool hits;
};

void PrintTo(const BeamCase& c, std::ostream* out) { *out << c.name; }

class LightningGunBeam : public ::testing::TestWithParam<BeamCase> {};

TEST_P(LightningGunBeam, ReachesFromTheEyeAlongTheAim) {
    const BeamCase& c = GetParam();
    CommandGame game;
    game.stand(0, 0, 0).move.crouched = c.crouched_shooter;
    game.stand(1, 0, 0).move.origin = c.target;
    UserCmd cmd = command(4000, lightning_gun, true, false, c.yaw);
    cmd.crouch = c.crouched_shooter;
    game.run(0, cmd);
    EXPECT_EQ(game.at(1).health < 100, c.hits);
    // A miss is recorded too, as false.
    EXPECT_EQ(game.at(0).hit_history, (std::deque<bool>{c.hits}));
}

// In the range cases the body's near side counts, 15 before its origin: 745 ahead is within the
// gun's 768 units, 785 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LightningGunBeam,
    ::testing::Values(BeamCase{"ahead", {300, 0, 24}, false, 0, true},
                      BeamCase{"along_y", {0, 300, 24}, false, 90, true},
                      BeamCase{"behind", {-300, 0, 24}, false, 0, false},
                      BeamCase{"within_range", {760, 0, 24}, false, 0, true},
                      BeamCase{"beyond_range", {800, 0, 24}, false, 0, false},
                      // The target's top is 20 above the shooter's origin: a
                      // standing eye (26) passes over it, a crouched one (12) does not.
                      BeamCase{"over_a_low_target_standing", {300, 0, 12}, false, 0, false},
                      BeamCase{"into_a_low_target_crouched", {300, 0, 12}, true, 0, true}),
    [](const auto& item) { return std::string(item.param.name); });

// The knife

struct KnifeGame : CommandGame {
    // With 1000 health the target lives through several hits, and damage_taken() sums them as what
    // is missing from it. A test that sets the target's health itself cannot use that sum.
    KnifeGame() {
        stand(0, 0, 0, 0, knife);
        stand(1, 40, 0, 180, lightning_gun, 1000);  // facing the attacker
    }

    // The attack is one more command after the idle ones, so slash(199) comes 200 commands, or 800
    // ms, after the attack before it.
    void slash(int idle_commands_before = 0) {
        if (idle_commands_before > 0) run(0, command(4000, knife), idle_commands_before);
        run(0, command(4000, knife, true));
    }
    void stab() { run(0, command(4000, knife, false, true)); }
    std::int32_t damage_taken() { return 1000 - at(1).health; }
};

// The pause since the last slash picks the damage: 40 for a fresh slash, 25 for a follow-up. Both
// pauses here outlast the 400 ms reload, so the reload holds neither slash back.
TEST(Knife, ASlashSoonAfterTheLastIsAFollowUp) {
    KnifeGame game;
    game.slash();  // the first: a long time after any slash
    EXPECT_EQ(game.damage_taken(), 40);
    EXPECT_EQ(game.at(0).reload_ms, 400);
    game.slash(199);  // 800 ms after the first
    EXPECT_EQ(game.damage_taken(), 40 + 25);
    game.slash(299);  // 1200 ms after the second
    EXPECT_EQ(game.damage_taken(), 40 + 25 + 40);
    EXPECT_EQ(game.at(0).knife_attacks, 3u);
    EXPECT_FALSE(game.at(0).last_knife_stab);
}

TEST(Knife, AStabInBetweenDoesNotRestartTheComboTimer) {
    KnifeGame game;
    game.set("weapon_reload_knife_stab", "100");
    game.slash();
    game.run(0, command(4000, knife), 99);
    game.stab();  // 400 ms after the slash
    EXPECT_EQ(game.damage_taken(), 40 + 65);
    EXPECT_TRUE(game.at(0).last_knife_stab);
    EXPECT_EQ(game.at(0).reload_ms, 100);
    // Had the stab restarted the timer, 700 ms would make this a follow-up for 25, since even 800
    // ms does; 40 shows that the time runs from the slash.
    game.slash(174);  // 1100 ms after the slash, 700 after the stab
    EXPECT_EQ(game.damage_taken(), 40 + 65 + 40);
}

// A slash that meets nobody costs 500 ms against 400 for a hit. The 125 idle commands use up
// exactly those 500 ms, so the stab is not held back.
TEST(Knife, ReloadDependsOnTheAttackAndTheHit) {
    KnifeGame game;
    game.at(1).move.origin = {200, 0, 24};  // out of reach
    game.slash();
    EXPECT_EQ(game.at(0).reload_ms, 500);
    game.run(0, command(4000, knife), 125);
    game.stab();
    EXPECT_EQ(game.at(0).reload_ms, 1000);
    EXPECT_EQ(game.damage_taken(), 0);
    EXPECT_EQ(game.at(0).last_attack_time, game.state.clock);
}

TEST(Knife, BothButtonsSlash) {
    KnifeGame game;
    game.run(0, command(4000, knife, true, true));
    EXPECT_EQ(game.damage_taken(), 40);
    EXPECT_FALSE(game.at(0).last_knife_stab);
}

TEST(Knife, OffByTheRulesNothingHappens) {
    KnifeGame game;
    game.set("g_knife", "0");
    // With 2 ms left and a 4 ms command, the reload still runs down, stops at 0 and is not started
    // anew by the refused slash.
    game.at(0).reload_ms = 2;
    game.slash();
    EXPECT_EQ(game.damage_taken(), 0);
    EXPECT_EQ(game.at(0).knife_attacks, 0u);
    EXPECT_EQ(game.at(0).reload_ms, 0);
}

struct ReachCase {
    const char* name;
    Vec3 target;
    bool stab;
    bool hits;
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.name; }

class KnifeReach : public ::testing::TestWithParam<ReachCase> {};

TEST_P(KnifeReach, MissesByLessThanSixteenUnitsStillHit) {
    const ReachCase& c = GetParam();
    KnifeGame game;
    game.at(1).move.origin = c.target;
    if (c.stab) {
        game.stab();
    } else {
        game.slash();
    }
    EXPECT_EQ(game.damage_taken() > 0, c.hits);
}

// The body reaches 15 to each side, so a target at y 25 is passed by 10 and one at y 35 by 20,
// more than the 16 allowed. A stab reaches less far than a slash: it gets a near side 45 ahead but
// not one 55 ahead.
INSTANTIATE_TEST_SUITE_P(
    Cases, KnifeReach,
    ::testing::Values(ReachCase{"slash_at_the_body", {40, 0, 24}, false, true},
                      ReachCase{"slash_passing_ten_beside", {40, 25, 24}, false, true},
                      ReachCase{"slash_passing_twenty_beside", {40, 35, 24}, false, false},
                      // The near side of the body 60 ahead lies beyond 48, but
                      // within 16 more of it.
                      ReachCase{"slash_near_the_edge_of_reach", {75, 0, 24}, false, true},
                      ReachCase{"slash_beyond_reach", {85, 0, 24}, false, false},
                      ReachCase{"stab_near_the_edge_of_reach", {60, 0, 24}, true, true},
                      ReachCase{"stab_beyond_reach", {70, 0, 24}, true, false}),
    [](const auto& item) { return std::string(item.param.name); });

struct BackCase {
    const char* name;
    float target_yaw;
    bool stab;
    std::int32_t damage;
};

void PrintTo(const BackCase& c, std::ostream* out) { *out << c.name; }

class KnifeFromBehind : public ::testing::TestWithParam<BackCase> {};

TEST_P(KnifeFromBehind, ATargetFacingAwayTakesTheBackDamage) {
    const BackCase& c = GetParam();
    KnifeGame game;
    game.at(1).last_cmd.yaw = c.target_yaw;
    if (c.stab) {
        game.stab();
    } else {
        game.slash();
    }
    EXPECT_EQ(game.damage_taken(), c.damage);
}

// The line from attacker to target runs along yaw 0, so the target's yaw is its angle off that
// line: 61 degrees to either side still counts as behind, 62 does not. 360 is the same direction
// as 0.
INSTANTIATE_TEST_SUITE_P(Cases, KnifeFromBehind,
                         ::testing::Values(BackCase{"slash_facing_away", 0, false, 90},
                                           BackCase{"slash_facing_the_attacker", 180, false, 40},
                                           BackCase{"slash_side_on", 90, false, 40},
                                           BackCase{"slash_61_degrees_off", 61, false, 90},
                                           BackCase{"slash_62_degrees_off", 62, false, 40},
                                           BackCase{"slash_minus_61_degrees_off", -61, false, 90},
                                           BackCase{"stab_facing_away", 360, true, 180},
                                           BackCase{"stab_facing_the_attacker", 180, true, 65}),
                         [](const auto& item) { return std::string(item.param.name); });

// From (10, 10) to (10, 40) the line runs along yaw 90: a target facing 90 has its back to the
// attacker, one facing 0 is side on. The 200 units of height in the first check count for nothing.
TEST(StrikesFromBehind, UsesTheHorizontalLineBetweenTheOrigins) {
    EXPECT_TRUE(strikes_from_behind({0, 0, 0}, {30, 0, 200}, 0));
    EXPECT_TRUE(strikes_from_behind({10, 10, 0}, {10, 40, 0}, 90));
    EXPECT_FALSE(strikes_from_behind({10, 10, 0}, {10, 40, 0}, 0));
    EXPECT_FALSE(strikes_from_behind({5, 5, 0}, {5, 5, 50}, 0));  // one above the other: no direction
}

// A ranked pair takes sv_ranked, two competitive players and two different accounts. Only the
// damage is withheld: the slash is counted and costs the 400 ms of a hit, not the 500 of a miss.
TEST(Knife, TwoPlayersOfARankedPairPayReloadButDealNoDamage) {
    KnifeGame game;
    game.set("sv_ranked", "1");
    for (const std::uint64_t slot : {0u, 1u}) {
        game.at(slot).competitive = true;
        game.at(slot).steam_id = 100 + slot;
    }
    game.slash();
    EXPECT_EQ(game.damage_taken(), 0);
    EXPECT_EQ(game.at(0).reload_ms, 400);  // a slash that met a player
    EXPECT_EQ(game.at(0).knife_attacks, 1u);

    game.at(1).steam_id = 100;  // the same account twice is no ranked pair
    game.slash(299);
    EXPECT_EQ(game.damage_taken(), 40);
}

// The target's 30 health is less than the 40 of a first slash, so one slash kills.
TEST(Knife, AKillIsAKnifeFrag) {
    KnifeGame game;
    game.at(1).health = 30;
    game.slash();
    EXPECT_FALSE(game.at(1).alive());
    ASSERT_EQ(game.state.events.size(), 1u);
    const auto* frag = std::get_if<Frag>(&game.state.events[0]);
    ASSERT_NE(frag, nullptr);
    EXPECT_EQ(*frag, (Frag{.killer = 0, .victim = 1, .knife = true, .telefrag = false}));
}

}  // namespace
}  // namespace varlo
