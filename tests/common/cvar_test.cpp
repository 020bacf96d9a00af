#include "common/cvar.hpp"

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using std::chrono::nanoseconds;

class CvarTest : public testing::Test {
protected:
    Console console{"cfg"};
};

// A value that is not UTF-8 (a Latin-1 name from the command line) is kept
// with U+FFFD for its malformed bytes: config.cfg, read as UTF-8, can then
// always hold it.
TEST_F(CvarTest, ValuesAreMadeValidUtf8WhenSet) {
    set_or_create_cvar(console, "name", "caf\xe9");
    const CvarHandle name = *find_cvar(console, "name");
    EXPECT_EQ(console[name].value, "caf\xef\xbf\xbd");
    EXPECT_EQ(console[name].default_value, "caf\xef\xbf\xbd");
    set_cvar(console, name, "\xc3\xa9t\xc3\xa9");
    EXPECT_EQ(console[name].value, "\xc3\xa9t\xc3\xa9");
    set_cvar(console, name, "a\xff\xfe" "b");
    EXPECT_EQ(console[name].value, "a\xef\xbf\xbd\xef\xbf\xbd" "b");
    const CvarHandle rate = register_cvar(console, "rate", "25\xe9", "");
    EXPECT_EQ(console[rate].value, "25\xef\xbf\xbd");
}

TEST_F(CvarTest, NewConsoleIsEmpty) {
    EXPECT_TRUE(console.cvars.empty());
    EXPECT_TRUE(console.commands.empty());
    EXPECT_TRUE(console.aliases.empty());
    EXPECT_TRUE(console.command_buffer.empty());
    EXPECT_EQ(console.wait_frames, 0u);
    EXPECT_FALSE(console.wait_until.has_value());
    EXPECT_TRUE(console.output_lines.empty());
    EXPECT_TRUE(console.history.empty());
    EXPECT_TRUE(console.watched_files.empty());
    EXPECT_EQ(console.cfg_folder, "cfg");
}

TEST_F(CvarTest, RegistrationAfterSetKeepsValueAndTakesDefaultAndHelp) {
    CvarHandle set_first = create_cvar(console, "CL_AUTORECORD", "1", "", false);
    CvarHandle registered = register_cvar(console, "cl_autorecord", "0", "record every match");
    EXPECT_EQ(registered, set_first);
    const Cvar& cvar = console[registered];
    EXPECT_EQ(cvar.name, "cl_autorecord");
    EXPECT_EQ(cvar.value, "1");
    EXPECT_EQ(cvar.number, 1.0f);
    EXPECT_EQ(cvar.default_value, "0");
    EXPECT_EQ(cvar.help, "record every match");
    EXPECT_TRUE(cvar.registered);
}

TEST_F(CvarTest, SecondRegistrationTakesSecondDefaultAndHelp) {
    CvarHandle first = register_cvar(console, "sv_x", "1", "first");
    set_cvar(console, first, "9");
    CvarHandle second = register_cvar(console, "SV_X", "2", "second");
    EXPECT_EQ(first, second);
    EXPECT_EQ(console[first].value, "9");
    EXPECT_EQ(console[first].default_value, "2");
    EXPECT_EQ(console[first].help, "second");
    EXPECT_EQ(console.cvars.size(), 1u);
}

TEST_F(CvarTest, HandlesStayValidAsCvarsAreAdded) {
    CvarHandle a = register_cvar(console, "a", "1", "");
    for (int i = 0; i < 1000; ++i) register_cvar(console, "x" + std::to_string(i), "0", "");
    EXPECT_EQ(console[a].name, "a");
    EXPECT_EQ(find_cvar(console, "x999"), CvarHandle{1000});
}

TEST_F(CvarTest, FindIsCaseInsensitiveForAsciiOnly) {
    CvarHandle handle = register_cvar(console, "cl_autorecord", "0", "");
    EXPECT_EQ(find_cvar(console, "CL_AUTORECORD"), handle);
    register_cvar(console, "\xC3\xA4x", "0", "");  // äx
    EXPECT_FALSE(find_cvar(console, "\xC3\x84x").has_value());  // Äx is another name
    EXPECT_FALSE(find_cvar(console, "missing").has_value());
}

TEST_F(CvarTest, SetKeepsTextAndReadsNumber) {
    CvarHandle handle = register_cvar(console, "v", "0", "help");
    set_cvar(console, handle, "abc");
    EXPECT_EQ(console[handle].value, "abc");
    EXPECT_EQ(console[handle].number, 0.0f);
    set_cvar(console, handle, " 7 ");
    EXPECT_EQ(console[handle].value, " 7 ");
    EXPECT_EQ(console[handle].number, 7.0f);
    EXPECT_EQ(console[handle].default_value, "0");
    EXPECT_EQ(console[handle].help, "help");
}

TEST_F(CvarTest, ToggleTable) {
    struct Case {
        const char* value;
        const char* toggled;
    };
    for (Case c : {Case{"2", "0"}, Case{"0", "1"}, Case{"0.0", "1"}, Case{"-0", "1"}, Case{"abc", "1"},
                   Case{"nan", "0"}, Case{"", "1"}, Case{"1", "0"}}) {
        CvarHandle handle = register_cvar(console, "t", "0", "");
        set_cvar(console, handle, c.value);
        toggle_cvar(console, handle);
        EXPECT_EQ(console[handle].value, c.toggled) << "value " << c.value;
    }
}

TEST_F(CvarTest, FloatDefaultsAreShortestText) {
    EXPECT_EQ(console[register_cvar_f32(console, "one", 1.0f, "")].default_value, "1");
    EXPECT_EQ(console[register_cvar_f32(console, "quarter", 0.25f, "")].default_value, "0.25");
    EXPECT_EQ(console[register_cvar_f32(console, "tiny", 1e-7f, "")].value, "0.0000001");
}

TEST_F(CvarTest, SortedByBytes) {
    register_cvar(console, "cl_b", "", "");
    register_cvar(console, "cl_ab", "", "");
    register_cvar(console, "cl_a", "", "");
    register_cvar(console, "CL_", "", "");
    std::vector<const Cvar*> sorted = sorted_cvars(console);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0]->name, "cl_");
    EXPECT_EQ(sorted[1]->name, "cl_a");
    EXPECT_EQ(sorted[2]->name, "cl_ab");
    EXPECT_EQ(sorted[3]->name, "cl_b");
}

TEST_F(CvarTest, MillisecondDurations) {
    struct Case {
        const char* value;
        nanoseconds expected;
    };
    for (Case c : {Case{"-5", nanoseconds(0)}, Case{"0", nanoseconds(0)}, Case{"abc", nanoseconds(0)},
                   Case{"nan", nanoseconds(0)}, Case{"1000", nanoseconds(1'000'000'000)},
                   Case{"16.5", nanoseconds(16'500'000)}, Case{"1", nanoseconds(1'000'000)},
                   Case{"0.000001", nanoseconds(1)}, Case{"inf", nanoseconds::max()},
                   Case{"1e30", nanoseconds::max()}}) {
        CvarHandle handle = register_cvar(console, "d", "0", "");
        set_cvar(console, handle, c.value);
        EXPECT_EQ(cvar_ms_duration(console, handle), c.expected) << "value " << c.value;
    }
}

TEST_F(CvarTest, MillisecondDurationRoundsTheFloatQuotient) {
    // 33.3 / 1000 in float arithmetic is exactly 0.033299997448921204 s; 0.1 / 1000 is
    // 0.00010000000474974513 s. Each rounds to the nearest nanosecond.
    CvarHandle handle = register_cvar(console, "d", "33.3", "");
    EXPECT_EQ(cvar_ms_duration(console, handle), nanoseconds(33'299'997));
    set_cvar(console, handle, "0.1");
    EXPECT_EQ(cvar_ms_duration(console, handle), nanoseconds(100'000));
}

TEST_F(CvarTest, SetOrCreateSetsAKnownCvarAndCreatesAnUnknownOne) {
    CvarHandle known = register_cvar(console, "g_speed", "320", "run speed");
    set_or_create_cvar(console, "G_SPEED", "300");
    EXPECT_EQ(console[known].value, "300");
    EXPECT_EQ(console[known].default_value, "320");
    set_or_create_cvar(console, "G_New", "5");
    const Cvar& created = console[find_cvar(console, "g_new").value()];
    EXPECT_EQ(created.value, "5");
    EXPECT_EQ(created.default_value, "5");
    EXPECT_EQ(created.help, "");
    EXPECT_FALSE(created.registered);
}

TEST_F(CvarTest, SecretTextsAreShownHiddenUnlessEmpty) {
    CvarHandle key = register_cvar(console, "sv_rankedkey", "", "key");
    CvarHandle open = register_cvar(console, "sv_hostname", "x", "name");
    EXPECT_FALSE(console[key].secret);
    mark_cvar_secret(console, key);
    EXPECT_TRUE(console[key].secret);
    EXPECT_EQ(shown_text(console[key], ""), "");
    EXPECT_EQ(shown_text(console[key], "abc"), "(hidden)");
    EXPECT_EQ(shown_text(console[open], "abc"), "abc");
}

}  // namespace
}  // namespace varlo
