// The settings screen's rules without drawing: the query, which rows it
// matches, the integer an editor starts from, the drag step of a number,
// the set command and the hints, with their exact texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "varlo/settings/screen/setting_values.hpp"
#include "varlo/settings/setting_lookup.hpp"

namespace varlo {
namespace {

// Calls each rule directly on literal input and compares the exact result, so no console, window
// or frame is involved. The query rule and the match rule work as a pair: the first trims and
// lower-cases, and the second relies on that having been done. The range rules take their limits
// as arguments, while the hint cases look each setting up by cvar name, so changing a limit in the
// settings table changes the text expected here.
TEST(SettingValues, TheQueryIsTrimmedAndLowerCased) {
    EXPECT_EQ(settings_query(""), "");
    EXPECT_EQ(settings_query("   "), "");
    EXPECT_EQ(settings_query("  FOV "), "fov");
    EXPECT_EQ(settings_query("\tCross Hair\n"), "cross hair");
}

TEST(SettingValues, ARowMatchesItsNameOrItsLowerCasedHelpButNeverAnEmptyQuery) {
    // The name has an underscore and no "field of", so that query can match only through the help
    // text, whose capitals must be lowered first.
    const Cvar fov{"cg_fov", "90", "90", "Field Of View in degrees", 90.0f, true, false};
    const Cvar zoom{"cl_zoom", "", "", "narrower FOV while held", 0.0f, true, false};
    const Cvar other{"r_sky", "", "", "the sky image", 0.0f, true, false};
    EXPECT_TRUE(setting_matches(fov, "fov"));
    EXPECT_TRUE(setting_matches(fov, "field of"));
    EXPECT_TRUE(setting_matches(zoom, "fov"));
    EXPECT_FALSE(setting_matches(other, "fov"));
    EXPECT_FALSE(setting_matches(fov, ""));
    // The query is lowered before it comes here; capitals never match.
    EXPECT_FALSE(setting_matches(fov, "FOV"));
}

TEST(SettingValues, TheIntegerEditorRoundsHalvesAwayFromZeroSaturatesAndLimits) {
    // The full 32-bit range takes the setting's own limits out of play, so these cases show the
    // conversion alone.
    const setting_kind::IntRange wide{std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max()};
    struct Case {
        const char* value;
        std::int32_t shown;
    };
    // 1e20 does not fit in 32 bits and must stop at the end of the range instead of overflowing;
    // text and nan both count as 0.
    for (const Case& c : {Case{"abc", 0}, Case{"", 0}, Case{" 7 ", 7}, Case{"2.5", 3}, Case{"-2.5", -3},
                          Case{"2.49", 2}, Case{"1e20", std::numeric_limits<std::int32_t>::max()},
                          Case{"-1e20", std::numeric_limits<std::int32_t>::min()}, Case{"nan", 0}}) {
        EXPECT_EQ(integer_editor_value(c.value, wide), c.shown) << c.value;
    }
    // Text that is no number first becomes 0, and the limits then raise it to 100; 40000 is
    // lowered to 32000 in the same way.
    EXPECT_EQ(integer_editor_value("abc", {100, 32000}), 100);
    EXPECT_EQ(integer_editor_value("40000", {100, 32000}), 32000);
}

TEST(SettingValues, ANumberDragsATwoHundredthOfItsRangeButAtLeastAThousandth) {
    EXPECT_FLOAT_EQ(float_drag_speed({0.0f, 1.0f}), 0.005f);
    // (1024 - 16) / 200 is 5.04. In the case below, 0.1 / 200 would be 0.0005, so the floor of
    // 0.001 applies.
    EXPECT_FLOAT_EQ(float_drag_speed({16.0f, 1024.0f}), 5.04f);
    EXPECT_FLOAT_EQ(float_drag_speed({0.0f, 0.1f}), 0.001f);
}

TEST(SettingValues, TheSetCommandDropsDoubleQuotes) {
    EXPECT_EQ(set_command("cg_shadows", "0"), "set cg_shadows \"0\"");
    EXPECT_EQ(set_command("name", "a \"quoted\" name"), "set name \"a quoted name\"");
    EXPECT_EQ(set_command("cg_font", ""), "set cg_font \"\"");
}

TEST(SettingValues, EachKindHasItsHint) {
    struct Case {
        const char* name;
        const char* hint;
    };
    for (const Case& c : {Case{"cg_shadows", "0 / 1"}, Case{"cg_fov", "60 – 150"}, Case{"cl_antilag", "-1 – 1000"},
                          Case{"cg_shadowscale", "0.1 – 4"}, Case{"cg_swingspeed", "0.01 – 1"},
                          Case{"cg_gunx", "-30 – 60"}, Case{"snd_hit0_vol", "0 – 1"},
                          Case{"cg_hitboxplayers", "others / self / all"}, Case{"cl_wheel", "weapon / jump"},
                          Case{"cg_font", "text"}, Case{"snd_chat", "text"}}) {
        EXPECT_EQ(setting_hint(setting_of_cvar(c.name)), c.hint) << c.name;
    }
    // A cvar outside the table has no setting, and its hint falls back to that of free text.
    EXPECT_EQ(setting_hint(std::nullopt), "text");
}

}  // namespace
}  // namespace varlo
