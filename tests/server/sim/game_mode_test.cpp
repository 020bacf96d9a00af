/*
 * Checks how apply_game_mode turns g_mode into a preset of rule cvars. A first call or a change of
 * mode writes the whole preset, a repeated call with the same mode leaves values set by hand
 * alone, and an unknown name returns an error and puts g_mode back to the mode in force. The game
 * state's preset and preset_applied carry the outcome from one call to the next, so the order of
 * calls within a test matters.
 */
#include "server/sim/game_mode.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_fixture.hpp"

namespace varlo {
namespace {

constexpr std::string_view preset_cvar_names[] = {"g_maxhealth", "g_range_lg",  "weapon_reload_lg", "g_damage_lg",
                                                  "g_vampiric",  "g_forcerespawn", "g_fightlock"};

using Values = std::vector<std::pair<std::string, std::string>>;

// Reads the cvars in the order of preset_cvar_names; the expected lists below must use the same
// order, because the vectors are compared element by element.
Values preset_values(const GameFixture& game) {
    Values values;
    for (std::string_view name : preset_cvar_names) values.emplace_back(name, game.value(name));
    return values;
}

const Values lgduel_values{{"g_maxhealth", "100"}, {"g_range_lg", "768"},    {"weapon_reload_lg", "50"},
                           {"g_damage_lg", "3"},   {"g_vampiric", "1"},      {"g_forcerespawn", "3"},
                           {"g_fightlock", "1"}};
// Differs from lgduel in two values: no healing from damage and no fight lock.
const Values practice_values{{"g_maxhealth", "100"}, {"g_range_lg", "768"},    {"weapon_reload_lg", "50"},
                             {"g_damage_lg", "3"},   {"g_vampiric", "0"},      {"g_forcerespawn", "3"},
                             {"g_fightlock", "0"}};

TEST(GameMode, CvarHasItsDefaultAndHelp) {
    GameFixture game;
    const Cvar& mode = game.console[game.cvars.mode];
    EXPECT_EQ(mode.name, "g_mode");
    EXPECT_EQ(mode.default_value, "lgduel");
    EXPECT_EQ(mode.help, "game mode, used from the next map load: lgduel / practice");
    EXPECT_TRUE(mode.registered);
}

TEST(GameMode, FirstApplyResetsThenSetsTheLgduelValues) {
    GameFixture game;
    game.set("g_damage_lg", "11");
    game.set("g_maxhealth", "250");
    game.set("g_lock_time", "9");  // not a preset cvar: left alone
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    EXPECT_EQ(preset_values(game), lgduel_values);
    EXPECT_EQ(game.value("g_lock_time"), "9");
    EXPECT_EQ(game.state.preset.name, "lgduel");
    EXPECT_TRUE(game.state.preset_applied);
    // Reads the rule back through the cvars, which shows that the preset reaches the rules and not
    // just the stored text.
    EXPECT_TRUE(game_rules_from_cvars(game.cvars.rules, game.console).fight_lock);
}

TEST(GameMode, SameModeAgainLeavesHandSetValues) {
    GameFixture game;
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    // The lgduel preset holds 3 and 1 for these two cvars, so writing it a second time would show.
    game.set("g_damage_lg", "5");
    game.set("g_vampiric", "0.5");
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    EXPECT_EQ(game.value("g_damage_lg"), "5");
    EXPECT_EQ(game.value("g_vampiric"), "0.5");
}

TEST(GameMode, SwitchesToPracticeAndBack) {
    GameFixture game;
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    game.set("g_mode", "practice");
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    EXPECT_EQ(preset_values(game), practice_values);
    EXPECT_EQ(game.state.preset.name, "practice");
    EXPECT_FALSE(preset_allows_ranking(game.state));
    EXPECT_FALSE(game_rules_from_cvars(game.cvars.rules, game.console).fight_lock);

    // Coming back writes lgduel's preset again, so healing and the fight lock return to 1.
    game.set("g_mode", "lgduel");
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    EXPECT_EQ(preset_values(game), lgduel_values);
    EXPECT_TRUE(preset_allows_ranking(game.state));
}

TEST(GameMode, CreatesMissingPresetCvarsUnregistered) {
    Console console{"/nonexistent-varlo-cfg"};
    // A console that has g_mode and none of the preset's cvars.
    const GameCvars cvars{.mode = register_cvar(console, "g_mode", "lgduel", "")};
    GameState state = new_game_state(square_world(), cvars, std::chrono::system_clock::time_point{});
    ASSERT_TRUE(apply_game_mode(state, console));
    // The mode creates what it cannot find, with the preset's value as the default too, and leaves
    // the new cvars unregistered with an empty help text.
    for (const auto& [name, value] : lgduel_values) {
        const std::optional<CvarHandle> handle = find_cvar(console, name);
        ASSERT_TRUE(handle) << name;
        const Cvar& cvar = console[*handle];
        EXPECT_EQ(cvar.value, value) << name;
        EXPECT_EQ(cvar.default_value, value) << name;
        EXPECT_EQ(cvar.help, "") << name;
        EXPECT_FALSE(cvar.registered) << name;
    }
}

struct ModeNameCase {
    const char* name;
    std::string_view g_mode;
    std::string_view current;  // the mode in force before
    // Empty when g_mode names a known mode; otherwise the exact message, which quotes the name in
    // lower case with its spaces kept.
    std::optional<std::string_view> error;
    std::string_view mode_after;
    // Keeps the spelling typed by hand on success, such as LGDuel, but becomes the current mode's
    // own name after an error.
    std::string_view g_mode_after;
};

void PrintTo(const ModeNameCase& c, std::ostream* out) { *out << c.name; }

class ModeNames : public testing::TestWithParam<ModeNameCase> {};

TEST_P(ModeNames, PickTheModeOrRestoreGMode) {
    const ModeNameCase& c = GetParam();
    GameFixture game;
    game.set("g_mode", c.current);
    ASSERT_TRUE(apply_game_mode(game.state, game.console));
    // Neither preset uses 6, so this value tells whether a failed call wrote anything.
    game.set("g_damage_lg", "6");
    game.set("g_mode", c.g_mode);

    const Status status = apply_game_mode(game.state, game.console);
    if (c.error) {
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), *c.error);
        EXPECT_EQ(game.value("g_damage_lg"), "6");  // nothing else changed
    } else {
        EXPECT_TRUE(status) << status.error();
    }
    EXPECT_EQ(game.state.preset.name, c.mode_after);
    EXPECT_EQ(game.value("g_mode"), c.g_mode_after);
}

// Matching ignores case but not spaces: LGDuel selects lgduel, while a leading space makes the
// name unknown and shows as two spaces in the message. An empty name is an error too and does not
// fall back to a default.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeNames,
    testing::Values(
        ModeNameCase{"mixed_case_selects_lgduel", "LGDuel", "practice", std::nullopt, "lgduel", "LGDuel"},
        ModeNameCase{"upper_case_practice", "PRACTICE", "lgduel", std::nullopt, "practice", "PRACTICE"},
        ModeNameCase{"leading_space_is_unknown", " LGDuel", "lgduel",
                     "no mode called  lgduel (modes: lgduel, practice); staying in lgduel", "lgduel", "lgduel"},
        ModeNameCase{"trailing_space_is_unknown", "practice ", "practice",
                     "no mode called practice  (modes: lgduel, practice); staying in practice", "practice",
                     "practice"},
        ModeNameCase{"empty_is_unknown", "", "lgduel",
                     "no mode called  (modes: lgduel, practice); staying in lgduel", "lgduel", "lgduel"},
        ModeNameCase{"other_name_is_unknown", "CTF", "practice",
                     "no mode called ctf (modes: lgduel, practice); staying in practice", "practice", "practice"}),
    [](const testing::TestParamInfo<ModeNameCase>& item) { return std::string(item.param.name); });

TEST(GameMode, UnknownNameBeforeAnyApplyStaysInUnappliedLgduel) {
    GameFixture game;
    game.set("g_mode", "duel");
    const Status status = apply_game_mode(game.state, game.console);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "no mode called duel (modes: lgduel, practice); staying in lgduel");
    EXPECT_FALSE(game.state.preset_applied);
    // Still 8 and not lgduel's 3: lgduel is named as the mode in force from the start, but a
    // failed call does not apply it. The next valid call therefore still has a preset to write.
    EXPECT_EQ(game.value("g_damage_lg"), "8");
    EXPECT_EQ(game.value("g_mode"), "lgduel");
}

}  // namespace
}  // namespace varlo
