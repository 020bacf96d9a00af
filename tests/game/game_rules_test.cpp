/*
 * Checks how console variables become the rules of the game: their defaults, and what happens to
 * text that is negative, fractional, huge or not a number. The fixture registers the variables in
 * a console of its own; a test sets one by name and then builds the rules anew, so each check sees
 * the current values. Whole-number rules, fractional rules and flags convert differently, and each
 * kind has its own tests.
 */
#include "game/game_rules.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/cvar.hpp"

namespace varlo {
namespace {

class RuleCvarsTest : public ::testing::Test {
protected:
    // Comes before cvars, which is registered in it. The folder is one not expected to exist, so
    // that no settings on the machine can change the defaults.
    Console console{"/nonexistent-varlo-cfg"};
    RuleCvars cvars = register_rule_cvars(console);

    void set(const char* name, const char* value) {
        // Looks the variable up by name, as a user would, which also proves that the name is
        // registered. A misspelt name fails the test and is shown in the message.
        const std::optional<CvarHandle> handle = find_cvar(console, name);
        ASSERT_TRUE(handle) << name;
        set_cvar(console, *handle, value);
    }
    // Built anew on each call, so a value set just before is already in the result.
    GameRules rules() const { return game_rules_from_cvars(cvars, console); }
};

TEST_F(RuleCvarsTest, DefaultsGiveTheDefaultRules) {
    const GameRules r = rules();
    EXPECT_EQ(r.max_health, 100);
    EXPECT_EQ(r.damage_lg, 8);
    EXPECT_EQ(r.reload_lg, 50.0f);
    EXPECT_EQ(r.range_lg, 768.0f);
    EXPECT_EQ(r.vampiric, 0.0f);
    EXPECT_EQ(r.respawn_delay, 1700.0f);
    // The variable is in seconds and the rule in milliseconds: 20 becomes 20000. The lock time
    // below is converted the same way, from 2 to 2000.
    EXPECT_EQ(r.force_respawn_ms, 20000.0f);
    EXPECT_EQ(r.lock_time_ms, 2000.0f);
    EXPECT_EQ(r.lock_hide_dist, 400.0f);
    EXPECT_EQ(r.damage_knife_slash, 40);
    EXPECT_EQ(r.damage_knife_slash2, 25);
    EXPECT_EQ(r.damage_knife_slash_back, 90);
    EXPECT_EQ(r.damage_knife_stab, 65);
    EXPECT_EQ(r.damage_knife_stab_back, 180);
    EXPECT_EQ(r.range_knife_slash, 48.0f);
    EXPECT_EQ(r.range_knife_stab, 32.0f);
    EXPECT_EQ(r.reload_knife_slash, 400.0f);
    EXPECT_EQ(r.reload_knife_miss, 500.0f);
    EXPECT_EQ(r.reload_knife_stab, 1000.0f);
    EXPECT_EQ(r.knife_combo_time, 1000.0f);
    EXPECT_TRUE(r.knife);
    EXPECT_FALSE(r.fight_lock);
}

// The pointer to member names the rule that the variable feeds, so one test body can check them
// all. The name becomes part of the test's name, where GoogleTest allows only letters, digits and
// underscores and no duplicates; hence 99_9 for 99.9.
struct IntRuleCase {
    const char* name;
    const char* cvar;
    const char* value;
    std::int32_t GameRules::*field;
    std::int32_t expected;
};

void PrintTo(const IntRuleCase& c, std::ostream* os) { *os << c.name; }

class WholeRules : public RuleCvarsTest, public ::testing::WithParamInterface<IntRuleCase> {};

TEST_P(WholeRules, AreTruncatedSaturatedAndBounded) {
    set(GetParam().cvar, GetParam().value);
    EXPECT_EQ(rules().*GetParam().field, GetParam().expected);
}

// Where values too large for the type end up. Converting such a float to an integer directly is
// undefined in C++, so the bound has to be applied first.
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Fractions are cut off, not rounded: 99.9 gives 99. The lower bound is 1 for the maximum health
// and 0 for damage, so a health of 0.5 is cut to 0 and then raised to 1. "nan" ends at the lower
// bound too, while 3e9, 1e12 and "inf" end at the largest integer.
INSTANTIATE_TEST_SUITE_P(
    GameRules, WholeRules,
    ::testing::Values(
        IntRuleCase{"max_health_0", "g_maxhealth", "0", &GameRules::max_health, 1},
        IntRuleCase{"max_health_99_9", "g_maxhealth", "99.9", &GameRules::max_health, 99},
        IntRuleCase{"max_health_1e12", "g_maxhealth", "1e12", &GameRules::max_health, int_max},
        IntRuleCase{"max_health_negative", "g_maxhealth", "-1e12", &GameRules::max_health, 1},
        IntRuleCase{"max_health_nan", "g_maxhealth", "nan", &GameRules::max_health, 1},
        IntRuleCase{"max_health_0_5", "g_maxhealth", "0.5", &GameRules::max_health, 1},
        IntRuleCase{"damage_lg_negative", "g_damage_lg", "-3", &GameRules::damage_lg, 0},
        IntRuleCase{"damage_lg_8_9", "g_damage_lg", "8.9", &GameRules::damage_lg, 8},
        IntRuleCase{"damage_lg_inf", "g_damage_lg", "inf", &GameRules::damage_lg, int_max},
        IntRuleCase{"damage_lg_nan", "g_damage_lg", "nan", &GameRules::damage_lg, 0},
        IntRuleCase{"slash_negative", "g_damage_knife_slash", "-10", &GameRules::damage_knife_slash, 0},
        IntRuleCase{"slash_41_5", "g_damage_knife_slash", "41.5", &GameRules::damage_knife_slash, 41},
        IntRuleCase{"slash2_negative", "g_damage_knife_slash2", "-0.5", &GameRules::damage_knife_slash2, 0},
        IntRuleCase{"slash_back_huge", "g_damage_knife_slash_back", "3e9", &GameRules::damage_knife_slash_back,
                    int_max},
        IntRuleCase{"stab_nan", "g_damage_knife_stab", "nan", &GameRules::damage_knife_stab, 0},
        IntRuleCase{"stab_back_negative", "g_damage_knife_stab_back", "-inf", &GameRules::damage_knife_stab_back, 0},
        IntRuleCase{"stab_back_7", "g_damage_knife_stab_back", "7", &GameRules::damage_knife_stab_back, 7}),
    [](const auto& item) { return std::string(item.param.name); });

struct FloatRuleCase {
    const char* name;
    const char* cvar;
    const char* value;
    float GameRules::*field;
    float expected;
};

void PrintTo(const FloatRuleCase& c, std::ostream* os) { *os << c.name; }

class FloatRules : public RuleCvarsTest, public ::testing::WithParamInterface<FloatRuleCase> {};

TEST_P(FloatRules, TakeTheirLowerBound) {
    set(GetParam().cvar, GetParam().value);
    const float got = rules().*GetParam().field;
    // Compares bits because -0.0 == 0.0 holds for floats: the "-0" case must give a positive zero.
    // The plain number is added to the message, as the bits alone are hard to read.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(GetParam().expected)) << got;
}

// Reload times have a lower bound of 4, so 3.99 is raised and 4.5 kept; the other rules stop at 0.
// "nan" gives the bound, which a plain comparison does not ensure, since every ordering comparison
// with it is false. The expected 0.1f * 1000.0f repeats the conversion in float arithmetic, so
// that the result matches to the last bit.
INSTANTIATE_TEST_SUITE_P(
    GameRules, FloatRules,
    ::testing::Values(
        FloatRuleCase{"reload_lg_1", "weapon_reload_lg", "1", &GameRules::reload_lg, 4},
        FloatRuleCase{"reload_lg_nan", "weapon_reload_lg", "nan", &GameRules::reload_lg, 4},
        FloatRuleCase{"reload_lg_4_5", "weapon_reload_lg", "4.5", &GameRules::reload_lg, 4.5f},
        FloatRuleCase{"range_lg_negative", "g_range_lg", "-1", &GameRules::range_lg, 0},
        FloatRuleCase{"vampiric_negative", "g_vampiric", "-0.5", &GameRules::vampiric, 0},
        FloatRuleCase{"vampiric_half", "g_vampiric", "0.5", &GameRules::vampiric, 0.5f},
        FloatRuleCase{"respawn_delay_nan", "g_respawndelay", "nan", &GameRules::respawn_delay, 0},
        FloatRuleCase{"force_respawn_negative", "g_forcerespawn", "-5", &GameRules::force_respawn_ms, 0},
        FloatRuleCase{"force_respawn_fraction", "g_forcerespawn", "0.1", &GameRules::force_respawn_ms, 0.1f * 1000.0f},
        FloatRuleCase{"lock_time_1_5", "g_lock_time", "1.5", &GameRules::lock_time_ms, 1500},
        FloatRuleCase{"lock_time_nan", "g_lock_time", "nan", &GameRules::lock_time_ms, 0},
        FloatRuleCase{"lock_hide_dist_negative", "g_lock_hide_dist", "-10", &GameRules::lock_hide_dist, 0},
        FloatRuleCase{"lock_hide_dist_negative_zero", "g_lock_hide_dist", "-0", &GameRules::lock_hide_dist, 0},
        FloatRuleCase{"range_slash_negative", "g_range_knife_slash", "-48", &GameRules::range_knife_slash, 0},
        FloatRuleCase{"range_stab_12", "g_range_knife_stab", "12", &GameRules::range_knife_stab, 12},
        FloatRuleCase{"reload_slash_0", "weapon_reload_knife_slash", "0", &GameRules::reload_knife_slash, 4},
        FloatRuleCase{"reload_miss_3", "weapon_reload_knife_miss", "3.99", &GameRules::reload_knife_miss, 4},
        FloatRuleCase{"reload_stab_negative", "weapon_reload_knife_stab", "-1000", &GameRules::reload_knife_stab, 4},
        FloatRuleCase{"combo_negative", "g_knife_combo_time", "-1", &GameRules::knife_combo_time, 0},
        FloatRuleCase{"combo_250", "g_knife_combo_time", "250", &GameRules::knife_combo_time, 250}),
    [](const auto& item) { return std::string(item.param.name); });

// A flag looks at the number before any truncation: -0.5 is on, though as an integer it would be
// 0. Text that is no number, such as "off", counts as zero. "nan" is on, because it is unequal to
// zero, while in the numeric rules it falls to the lower bound.
TEST_F(RuleCvarsTest, FlagsAreOnWhenTheNumberIsNotZero) {
    set("g_knife", "0");
    set("g_fightlock", "1");
    EXPECT_FALSE(rules().knife);
    EXPECT_TRUE(rules().fight_lock);
    set("g_knife", "-0.5");
    set("g_fightlock", "off");
    EXPECT_TRUE(rules().knife);
    EXPECT_FALSE(rules().fight_lock);
    set("g_fightlock", "nan");
    EXPECT_TRUE(rules().fight_lock);
}

}  // namespace
}  // namespace varlo
