#include "game/move_params.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/cvar.hpp"
#include "game/game_rules.hpp"

namespace varlo {
namespace {

const char* const default_text =
    "800 320 400 10 6 1 275 22 110 500 100 48 2000 0 200 200 0 800 355 5.5 5.2 113.6 12 42.6 301.99338 0.34 50 "
    "15.625 1 1 1 0 1 1 1";

struct CvarRow {
    const char* name;
    const char* default_value;
    const char* help;
};

const CvarRow move_rows[] = {
    {"g_gravity", "800", "gravity in units per second²"},
    {"g_speed", "320", "run speed in units per second"},
    {"pmove_crouchspeed", "400", "top speed while crouched (quake live: 400; with one direction key ≈ 283)"},
    {"pmove_walkaccel", "10", "ground acceleration"},
    {"pmove_walkfriction", "6", "ground friction"},
    {"pmove_airaccel", "1", "air acceleration (strafe-jumping)"},
    {"pmove_jumpvelocity", "275", "upward speed of a jump"},
    {"pmove_stepheight", "22", "highest step you walk up"},
    {"pmove_autohop", "1", "1 = holding jump keeps jumping"},
    {"pmove_airsteps", "1", "1 = step up onto ledges while in the air"},
    {"pmove_chainjump", "1", "1 = chain jump (double jump) on"},
    {"pmove_chainjumpvelocity", "110", "most extra speed of a chain jump"},
    {"pmove_jumpvelocitytimethreshold", "500", "ms after a jump during which the next jump gets a chain boost"},
    {"pmove_jumptimedeltamin", "100", "ms before a chain jump is possible"},
    {"pmove_stepjump", "0", "1 = jumping right after a step goes higher (off: matches QL)"},
    {"pmove_stepjumpvelocity", "48", "extra speed of a step jump"},
    {"pmove_crouchstepjump", "1", "1 = step jump also works crouched"},
    {"pmove_crouchslide", "1", "1 = crouch-slide on"},
    {"pmove_crouchslidetime", "2000", "longest slide in ms"},
    {"pmove_crouchslidefriction", "0", "friction while sliding"},
    {"weapon_droptime_lg", "200", "ms to put the lightning gun away"},
    {"weapon_raisetime_lg", "200", "ms to bring the lightning gun up"},
    {"weapon_droptime_knife", "0", "ms to put the knife away"},
    {"weapon_raisetime_knife", "800", "ms to bring the knife up"},
    {"g_speed_knife", "355", "run speed with the knife out"},
    {"pmove_knifecsgo", "1", "1 = cs:go movement with the knife out (bhop, air strafing, edgebugs)"},
    {"pmove_knifeaccel", "5.5", "knife: ground acceleration (cs:go 5.5)"},
    {"pmove_knifefriction", "5.2", "knife: ground friction (cs:go 5.2)"},
    {"pmove_knifestopspeed", "113.6", "knife: below this speed friction stops you quickly (cs:go 80, scaled)"},
    {"pmove_knifeairaccel", "12", "knife: air acceleration (cs:go 12)"},
    {"pmove_knifeairwishspeed", "42.6", "knife: air speed cap per direction (cs:go 30, scaled)"},
    {"pmove_knifejumpvelocity", "301.99338", "knife: upward speed of a jump (cs:go ≈ 302, 57 units high)"},
    {"pmove_knifecrouchscale", "0.34", "knife: crouch-walk speed as a share of the run (cs:go 0.34)"},
    {"pmove_knifejumpbuffer", "50", "knife: a jump pressed this many ms before landing still jumps (scroll bhop)"},
    {"pmove_knifeedgebug", "15.625", "knife: edgebug window in ms (15.625 = 64-tick cs:go, 0 = off)"},
};

const CvarRow rule_rows[] = {
    {"g_maxhealth", "100", "health on spawning and the most a player can have"},
    {"g_damage_lg", "8", "lightning gun damage per hit"},
    {"weapon_reload_lg", "50", "lightning gun: ms between shots"},
    {"g_range_lg", "768", "lightning gun reach in units"},
    {"g_vampiric", "0", "share of damage dealt that heals the attacker (1 = all)"},
    {"g_respawndelay", "1700", "after dying, ms before fire respawns you"},
    {"g_forcerespawn", "20", "after dying, seconds before you respawn anyway"},
    {"g_fightlock", "0", "1 = the first hit locks two players into a private fight"},
    {"g_lock_time", "2", "fight lock ends this many seconds after both stop shooting"},
    {"g_lock_hide_dist", "400", "players closer than this to a locked fighter are hidden from them"},
    {"g_knife", "1", "1 = the knife can be used"},
    {"g_damage_knife_slash", "40", "knife slash damage (first hit)"},
    {"g_damage_knife_slash2", "25", "knife slash damage on a quick follow-up"},
    {"g_damage_knife_slash_back", "90", "knife slash damage from behind"},
    {"g_damage_knife_stab", "65", "knife stab damage"},
    {"g_damage_knife_stab_back", "180", "knife stab damage from behind"},
    {"g_range_knife_slash", "48", "knife slash reach in units"},
    {"g_range_knife_stab", "32", "knife stab reach in units"},
    {"weapon_reload_knife_slash", "400", "knife: ms after a slash that hit"},
    {"weapon_reload_knife_miss", "500", "knife: ms after a slash that missed"},
    {"weapon_reload_knife_stab", "1000", "knife: ms after a stab"},
    {"g_knife_combo_time", "1000", "a slash this soon (ms) after the last one is a follow-up"},
};

class MoveCvarsTest : public ::testing::Test {
protected:
    Console console{"/nonexistent-varlo-cfg"};
    MoveCvars cvars = register_move_cvars(console);

    void set(const char* name, const char* value) {
        const std::optional<CvarHandle> handle = find_cvar(console, name);
        ASSERT_TRUE(handle) << name;
        set_cvar(console, *handle, value);
    }
    MoveParams params() const { return move_params_from_cvars(cvars, console); }
};

TEST_F(MoveCvarsTest, BothTablesRegisterInOrderWithTheirDefaultsAndHelp) {
    register_rule_cvars(console);
    ASSERT_EQ(console.cvars.size(), 57u);
    std::vector<CvarRow> rows(std::begin(move_rows), std::end(move_rows));
    rows.insert(rows.end(), std::begin(rule_rows), std::end(rule_rows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Cvar& cvar = console.cvars[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(cvar.name, rows[i].name);
        EXPECT_EQ(cvar.default_value, rows[i].default_value);
        EXPECT_EQ(cvar.value, rows[i].default_value);
        EXPECT_EQ(cvar.help, rows[i].help);
        EXPECT_TRUE(cvar.registered);
    }
}

TEST(MoveCvars, AValueSetBeforeRegistrationIsKept) {
    Console early{"/nonexistent-varlo-cfg"};
    create_cvar(early, "g_speed", "250", "", false);
    const MoveCvars handles = register_move_cvars(early);
    EXPECT_EQ(move_params_from_cvars(handles, early).speed, 250.0f);
    EXPECT_EQ(early[handles.speed].default_value, "320");
}

TEST_F(MoveCvarsTest, DefaultsGiveTheDefaultText) {
    const MoveParams p = params();
    EXPECT_EQ(p.gravity, 800.0f);
    EXPECT_EQ(p.knife_jump_velocity, 301.99338f);
    EXPECT_EQ(p.knife_edgebug, 15.625f);
    EXPECT_TRUE(p.autohop);
    EXPECT_FALSE(p.step_jump);
    EXPECT_EQ(format_move_params(p), default_text);
}

// Each cvar reaches its own field: every cvar gets a value of its own.
struct FieldOfCvar {
    const char* cvar;
    float MoveParams::*number;
    bool MoveParams::*flag;
};

TEST_F(MoveCvarsTest, EachCvarFeedsItsOwnField) {
    const FieldOfCvar fields[] = {
        {"g_gravity", &MoveParams::gravity, nullptr},
        {"g_speed", &MoveParams::speed, nullptr},
        {"pmove_crouchspeed", &MoveParams::crouch_speed, nullptr},
        {"pmove_walkaccel", &MoveParams::walk_accel, nullptr},
        {"pmove_walkfriction", &MoveParams::walk_friction, nullptr},
        {"pmove_airaccel", &MoveParams::air_accel, nullptr},
        {"pmove_jumpvelocity", &MoveParams::jump_velocity, nullptr},
        {"pmove_stepheight", &MoveParams::step_height, nullptr},
        {"pmove_chainjumpvelocity", &MoveParams::chain_jump_velocity, nullptr},
        {"pmove_jumpvelocitytimethreshold", &MoveParams::jump_velocity_time_threshold, nullptr},
        {"pmove_jumptimedeltamin", &MoveParams::jump_time_delta_min, nullptr},
        {"pmove_stepjumpvelocity", &MoveParams::step_jump_velocity, nullptr},
        {"pmove_crouchslidetime", &MoveParams::crouch_slide_time, nullptr},
        {"pmove_crouchslidefriction", &MoveParams::crouch_slide_friction, nullptr},
        {"weapon_droptime_lg", &MoveParams::droptime_lg, nullptr},
        {"weapon_raisetime_lg", &MoveParams::raisetime_lg, nullptr},
        {"weapon_droptime_knife", &MoveParams::droptime_knife, nullptr},
        {"weapon_raisetime_knife", &MoveParams::raisetime_knife, nullptr},
        {"g_speed_knife", &MoveParams::speed_knife, nullptr},
        {"pmove_knifeaccel", &MoveParams::knife_accel, nullptr},
        {"pmove_knifefriction", &MoveParams::knife_friction, nullptr},
        {"pmove_knifestopspeed", &MoveParams::knife_stop_speed, nullptr},
        {"pmove_knifeairaccel", &MoveParams::knife_air_accel, nullptr},
        {"pmove_knifeairwishspeed", &MoveParams::knife_air_wish_speed, nullptr},
        {"pmove_knifejumpvelocity", &MoveParams::knife_jump_velocity, nullptr},
        {"pmove_knifecrouchscale", &MoveParams::knife_crouch_scale, nullptr},
        {"pmove_knifejumpbuffer", &MoveParams::knife_jump_buffer, nullptr},
        {"pmove_knifeedgebug", &MoveParams::knife_edgebug, nullptr},
        {"pmove_autohop", nullptr, &MoveParams::autohop},
        {"pmove_airsteps", nullptr, &MoveParams::air_steps},
        {"pmove_chainjump", nullptr, &MoveParams::chain_jump},
        {"pmove_stepjump", nullptr, &MoveParams::step_jump},
        {"pmove_crouchstepjump", nullptr, &MoveParams::crouch_step_jump},
        {"pmove_crouchslide", nullptr, &MoveParams::crouch_slide},
        {"pmove_knifecsgo", nullptr, &MoveParams::knife_csgo},
    };
    ASSERT_EQ(std::size(fields), move_cvar_count);
    // Flags alternate so that a swapped pair shows.
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        set(fields[i].cvar, fields[i].number ? std::to_string(1000 + i).c_str() : (i % 2 ? "1" : "0"));
    }
    const MoveParams p = params();
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        SCOPED_TRACE(fields[i].cvar);
        if (fields[i].number) {
            EXPECT_EQ(p.*fields[i].number, static_cast<float>(1000 + i));
        } else {
            EXPECT_EQ(p.*fields[i].flag, i % 2 == 1);
        }
    }
}

struct MoveClampCase {
    const char* name;
    const char* cvar;
    const char* value;
    float MoveParams::*field;
    float expected;
};

void PrintTo(const MoveClampCase& c, std::ostream* os) { *os << c.name; }

class MoveClamps : public MoveCvarsTest, public ::testing::WithParamInterface<MoveClampCase> {};

TEST_P(MoveClamps, GiveTheBoundedNumber) {
    const MoveClampCase& c = GetParam();
    set(c.cvar, c.value);
    const float got = params().*c.field;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected)) << got;
}

INSTANTIATE_TEST_SUITE_P(
    Movement, MoveClamps,
    ::testing::Values(
        MoveClampCase{"threshold_0", "pmove_jumpvelocitytimethreshold", "0", &MoveParams::jump_velocity_time_threshold,
                      1},
        MoveClampCase{"threshold_half", "pmove_jumpvelocitytimethreshold", "0.5",
                      &MoveParams::jump_velocity_time_threshold, 1},
        MoveClampCase{"threshold_nan", "pmove_jumpvelocitytimethreshold", "nan",
                      &MoveParams::jump_velocity_time_threshold, 1},
        MoveClampCase{"threshold_text", "pmove_jumpvelocitytimethreshold", "abc",
                      &MoveParams::jump_velocity_time_threshold, 1},
        MoveClampCase{"threshold_1_5", "pmove_jumpvelocitytimethreshold", "1.5",
                      &MoveParams::jump_velocity_time_threshold, 1.5f},
        MoveClampCase{"droptime_lg_negative", "weapon_droptime_lg", "-50", &MoveParams::droptime_lg, 0},
        MoveClampCase{"droptime_lg_nan", "weapon_droptime_lg", "NaN", &MoveParams::droptime_lg, 0},
        MoveClampCase{"raisetime_lg_negative", "weapon_raisetime_lg", "-1", &MoveParams::raisetime_lg, 0},
        MoveClampCase{"droptime_knife_negative", "weapon_droptime_knife", "-0.5", &MoveParams::droptime_knife, 0},
        MoveClampCase{"raisetime_knife_negative_zero", "weapon_raisetime_knife", "-0", &MoveParams::raisetime_knife, 0},
        MoveClampCase{"raisetime_knife_nan", "weapon_raisetime_knife", "nan", &MoveParams::raisetime_knife, 0},
        MoveClampCase{"speed_knife_negative", "g_speed_knife", "-1", &MoveParams::speed_knife, 0},
        MoveClampCase{"speed_knife_nan", "g_speed_knife", "nan", &MoveParams::speed_knife, 0},
        MoveClampCase{"speed_knife_small", "g_speed_knife", "0.25", &MoveParams::speed_knife, 0.25f},
        MoveClampCase{"gravity_negative_kept", "g_gravity", "-800", &MoveParams::gravity, -800},
        MoveClampCase{"step_height_negative_kept", "pmove_stepheight", "-3", &MoveParams::step_height, -3},
        MoveClampCase{"speed_text_is_zero", "g_speed", "fast", &MoveParams::speed, 0},
        MoveClampCase{"speed_infinite_kept", "g_speed", "inf", &MoveParams::speed,
                      std::numeric_limits<float>::infinity()}),
    [](const auto& item) { return std::string(item.param.name); });

struct MoveFlagCase {
    const char* name;
    const char* value;
    bool expected;
};

void PrintTo(const MoveFlagCase& c, std::ostream* os) { *os << c.name; }

class MoveFlags : public MoveCvarsTest, public ::testing::WithParamInterface<MoveFlagCase> {};

TEST_P(MoveFlags, AreOnWhenTheNumberIsNotZero) {
    set("pmove_autohop", GetParam().value);
    EXPECT_EQ(params().autohop, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Movement, MoveFlags,
                         ::testing::Values(MoveFlagCase{"half", "0.5", true}, MoveFlagCase{"minus_one", "-1", true},
                                           MoveFlagCase{"zero", "0", false}, MoveFlagCase{"negative_zero", "-0", false},
                                           MoveFlagCase{"nan", "nan", true}, MoveFlagCase{"text", "yes", false}),
                         [](const auto& item) { return std::string(item.param.name); });

TEST(WeaponTimes, AreLookedUpByWeapon) {
    MoveParams p;
    p.droptime_lg = 1;
    p.raisetime_lg = 2;
    p.droptime_knife = 3;
    p.raisetime_knife = 4;
    EXPECT_EQ(weapon_times(p, weapon_lg).drop_ms, 1);
    EXPECT_EQ(weapon_times(p, weapon_lg).raise_ms, 2);
    EXPECT_EQ(weapon_times(p, weapon_knife).drop_ms, 3);
    EXPECT_EQ(weapon_times(p, weapon_knife).raise_ms, 4);
    EXPECT_EQ(weapon_times(p, 7).drop_ms, 1);
}

// The "pmove" text.

MoveParams default_params() {
    Console console{"/nonexistent-varlo-cfg"};
    return move_params_from_cvars(register_move_cvars(console), console);
}

// Distinct finite floats have distinct shortest texts (negative zero included),
// so equal texts mean equal bits.
void expect_same_bits(const MoveParams& a, const MoveParams& b) {
    EXPECT_EQ(format_move_params(a), format_move_params(b));
    EXPECT_EQ(a, b);
}

TEST(PmoveText, TheDefaultTextParsesBackIntoTheDefaults) {
    const std::optional<MoveParams> parsed = parse_move_params(default_text);
    ASSERT_TRUE(parsed);
    expect_same_bits(*parsed, default_params());
}

TEST(PmoveText, WordsMaySitBetweenAnyRunOfWhiteSpace) {
    std::string spaced;
    std::string unicode;
    const char* const separators[] = {"\u3000", "\u00a0", "\u2028", "\u0085", "\v\f", "\u202f\u205f"};
    std::size_t n = 0;
    std::string word;
    for (const char* c = default_text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            spaced += (n % 2 ? "\t" : "  ") + word;
            unicode += word + separators[n % std::size(separators)];
            word.clear();
            ++n;
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    spaced += "\r\n";
    for (const std::string& text : {spaced, unicode}) {
        const std::optional<MoveParams> parsed = parse_move_params(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, default_params());
    }
}

TEST(PmoveText, UnusualNumbersRoundTripBitForBit) {
    MoveParams p = default_params();
    p.gravity = -0.0f;
    p.speed = 1e-7f;
    p.crouch_speed = std::numeric_limits<float>::max();
    p.walk_accel = std::numeric_limits<float>::denorm_min();
    p.walk_friction = -123.456f;
    p.air_accel = 0.1f;
    p.knife_edgebug = 16777217.0f;
    p.autohop = false;
    p.knife_csgo = false;
    p.step_jump = true;
    const std::string text = format_move_params(p);
    EXPECT_EQ(text.find('e'), std::string::npos) << text;
    const std::optional<MoveParams> parsed = parse_move_params(text);
    ASSERT_TRUE(parsed) << text;
    expect_same_bits(*parsed, p);
}

TEST(PmoveText, FlagsAreWrittenAsOneAndZero) {
    MoveParams p;
    p.air_steps = true;
    p.knife_csgo = true;
    EXPECT_EQ(format_move_params(p), "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 0 0 0 0 1");
}

std::string with_word(std::size_t index, const std::string& replacement) {
    std::vector<std::string> words;
    std::string word;
    for (const char* c = default_text;; ++c) {
        if (*c == ' ' || *c == '\0') {
            words.push_back(word);
            word.clear();
            if (*c == '\0') break;
        } else {
            word += *c;
        }
    }
    words[index] = replacement;
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

struct BadTextCase {
    const char* name;
    std::string text;
};

void PrintTo(const BadTextCase& c, std::ostream* os) { *os << c.name; }

class BadPmoveText : public ::testing::TestWithParam<BadTextCase> {};

TEST_P(BadPmoveText, GivesNone) { EXPECT_FALSE(parse_move_params(GetParam().text)); }

INSTANTIATE_TEST_SUITE_P(
    PmoveText, BadPmoveText,
    ::testing::Values(BadTextCase{"empty", ""}, BadTextCase{"blank", " \t "},
                      BadTextCase{"words_34",
                                  std::string(default_text).substr(0, std::string(default_text).size() - 2)},
                      BadTextCase{"words_36", std::string(default_text) + " 1"},
                      BadTextCase{"inf", with_word(0, "inf")}, BadTextCase{"minus_infinity", with_word(3, "-Infinity")},
                      BadTextCase{"nan", with_word(27, "NaN")}, BadTextCase{"overflow", with_word(5, "1e39")},
                      BadTextCase{"not_a_number", with_word(1, "fast")}, BadTextCase{"hex", with_word(2, "0x10")},
                      BadTextCase{"comma", with_word(4, "1,5")}, BadTextCase{"unit", with_word(9, "500ms")},
                      BadTextCase{"bad_utf8", with_word(6, "27\xff")}),
    [](const auto& item) { return std::string(item.param.name); });

TEST(PmoveText, AFlagIsOnOnlyForTheWordOne) {
    const char* const off_words[] = {"0", "1.0", "true", "01", "+1", "2", "-1"};
    for (const char* word : off_words) {
        for (std::size_t flag = 28; flag < 35; ++flag) {
            const std::optional<MoveParams> parsed = parse_move_params(with_word(flag, word));
            ASSERT_TRUE(parsed) << word;
            MoveParams expected = default_params();
            bool MoveParams::*const flags[] = {&MoveParams::autohop,          &MoveParams::air_steps,
                                               &MoveParams::chain_jump,       &MoveParams::step_jump,
                                               &MoveParams::crouch_step_jump, &MoveParams::crouch_slide,
                                               &MoveParams::knife_csgo};
            expected.*flags[flag - 28] = false;
            EXPECT_EQ(*parsed, expected) << word << " at " << flag;
        }
    }
    const std::optional<MoveParams> step_jump_on = parse_move_params(with_word(31, "1"));
    ASSERT_TRUE(step_jump_on);
    EXPECT_TRUE(step_jump_on->step_jump);
}

}  // namespace
}  // namespace varlo
