/*
 * Runs the console commands that edit key binds against a Binds record, checking both the lines
 * they answer with and what the record holds afterwards. Bind texts sit in keys under lower-case
 * key names; hold and toggle settings sit in modes, apart from the keys, and outlast a reset of
 * the binds. bindmode also needs the console, which tells it whether a bare name has a "+" form.
 * Changing the mode of an action that is still on leaves its release in the record, and
 * take_pending_commands hands that over. Key events are fed in directly to show what a mode does
 * to press and release.
 */
#include "varlo/binds/bind_commands.hpp"

#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace varlo {
namespace {

using Lines = std::vector<std::string>;

using Args = std::vector<std::string>;

Binds default_record() {
    Binds binds;
    default_binds(binds);
    return binds;
}

// A console that knows the held movement actions the way the client
// registers them, "+" and "-" forms as commands of their own.
Console console_with_actions() {
    Console console("/nonexistent/cfg");
    for (const char* action : {"forward", "movedown", "attack"}) {
        register_command(console, fmt::format("+{}", action), "hold");
        register_command(console, fmt::format("-{}", action), "release");
    }
    return console;
}

TEST(BindCommand, UsageShowAndStore) {
    Binds binds = default_record();
    EXPECT_EQ(bind_command(binds, Args{}),
              Lines{"usage: bind <key> <command>  (bind <key> shows it; bindlist lists them all)"});

    // Two or more words store a bind: the words after the key are joined with single spaces, and
    // the new text replaces the default "savepos" on f.
    EXPECT_EQ(bind_command(binds, Args{"f", "say", "hello", "world"}), Lines{});
    EXPECT_EQ(binds.keys.at("f"), "say hello world");

    EXPECT_EQ(bind_command(binds, Args{"W", "+forward"}), Lines{});
    // The answer repeats the key as it was typed, though W and w reach the same stored entry.
    EXPECT_EQ(bind_command(binds, Args{"W"}), Lines{"W = \"+forward\""});
    EXPECT_EQ(bind_command(binds, Args{"w"}), Lines{"w = \"+forward\""});
    // Key names are brought to one form before the lookup, so F01 finds the bind stored as f1.
    EXPECT_EQ(bind_command(binds, Args{"F01"}), Lines{"F01 = \"serverbrowser\""});

    // x is a real key without a bind, which is a different answer from a name that is no key at
    // all, such as escape below.
    EXPECT_EQ(bind_command(binds, Args{"x"}), Lines{"x isn't bound"});
    EXPECT_EQ(bind_command(binds, Args{"X"}), Lines{"X isn't bound"});
    EXPECT_EQ(bind_command(binds, Args{"escape"}), Lines{"no key called escape"});
    const std::map<std::string, std::string> before = binds.keys;
    EXPECT_EQ(bind_command(binds, Args{"Escape", "quit"}), Lines{"no key called Escape"});
    EXPECT_EQ(binds.keys, before);
}

TEST(BindCommand, StoresTheTextAsTheWordsGiveIt) {
    Binds binds;
    EXPECT_EQ(bind_command(binds, Args{"mouse3", "+attack; say  two", ""}), Lines{});
    // The empty third word still brings its joining space, hence the one at the end. The semicolon
    // and the double space inside the second word stay untouched.
    EXPECT_EQ(binds.keys.at("mouse3"), "+attack; say  two ");
}

TEST(UnbindCommand, UsageErrorsAndRemoval) {
    Binds binds = default_record();
    EXPECT_EQ(unbind_command(binds, Args{}), Lines{"usage: unbind <key>"});
    EXPECT_EQ(unbind_command(binds, Args{"nokey"}), Lines{"no key called nokey"});
    // Removing a bind that isn't there is no error and changes nothing.
    EXPECT_EQ(unbind_command(binds, Args{"x"}), Lines{});
    // Just the first word counts: w goes and s stays. From the 22 defaults that leaves 21.
    EXPECT_EQ(unbind_command(binds, Args{"W", "s"}), Lines{});
    EXPECT_FALSE(binds.keys.contains("w"));
    EXPECT_TRUE(binds.keys.contains("s"));
    EXPECT_EQ(binds.keys.size(), 21U);
}

TEST(BindList, EveryBindInByteOrderOfKeys) {
    Binds binds = default_record();
    // Names sort as text and not by number, so f10 comes before f2 and digits come before letters.
    EXPECT_EQ(bindlist_command(binds),
              (Lines{
                  "1 = \"weapon 1\"",        "6 = \"weapon 6\"",          "a = \"+moveleft\"",
                  "c = \"+movedown\"",       "ctrl = \"+movedown\"",      "d = \"+moveright\"",
                  "f = \"savepos\"",         "f1 = \"serverbrowser\"",    "f10 = \"savefight\"",
                  "f2 = \"replays\"",        "f9 = \"savereplay\"",       "mouse1 = \"+attack\"",
                  "mouse2 = \"+attack2\"",   "mouse4 = \"+voicerecord\"", "mwheeldown = \"weapprev\"",
                  "mwheelup = \"weapnext\"", "r = \"loadpos\"",           "s = \"+back\"",
                  "space = \"+moveup\"",     "t = \"messagemode\"",       "tab = \"+scores\"",
                  "w = \"+forward\"",
              }));
    EXPECT_EQ(unbindall_command(binds), Lines{});
    EXPECT_TRUE(binds.keys.empty());
    EXPECT_EQ(bindlist_command(binds), Lines{});
}

TEST(BindReset, BringsBackTheDefaultsAndKeepsModes) {
    const Console console = console_with_actions();
    Binds binds = default_record();
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown", "toggle"}), Lines{"movedown is toggle"});
    EXPECT_EQ(bind_command(binds, Args{"x", "kill"}), Lines{});
    EXPECT_EQ(unbind_command(binds, Args{"w"}), Lines{});
    EXPECT_EQ(bindreset_command(binds), Lines{"binds back to the defaults"});
    // Comparing the whole map shows both halves of a reset: the added x is gone and the removed w
    // is back.
    EXPECT_EQ(binds.keys, default_record().keys);
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"movedown", BindMode::toggle}}));
}

TEST(BindModeCommand, ShowsTheModeOfTheNameAsTyped) {
    const Console console = console_with_actions();
    Binds binds;
    // With nothing stored, the sign decides the answer: a "+" name reads as hold and a bare one as
    // press.
    EXPECT_EQ(bindmode_command(binds, console, Args{"+forward"}), Lines{"forward is hold"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"forward"}), Lines{"forward is press"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"+MoveDown", "toggle"}), Lines{"MoveDown is toggle"});
    // The answer keeps the typed capitals, but the mode is stored under the lower-case name
    // without its sign.
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"movedown", BindMode::toggle}}));
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown"}), Lines{"movedown is toggle"});
    // Showing looks the name up as typed, so MoveDown misses the stored movedown and falls back to
    // the "+" default, hold. Setting a mode lowers the case first; showing doesn't.
    EXPECT_EQ(bindmode_command(binds, console, Args{"+MoveDown"}), Lines{"MoveDown is hold"});
    // The whole run of leading signs is stripped, which leaves movedown and finds its stored
    // toggle.
    EXPECT_EQ(bindmode_command(binds, console, Args{"--+movedown"}), Lines{"movedown is toggle"});
    // press is kept as the absence of an entry, so setting it erases the stored toggle. The two
    // forms then give their differing defaults again.
    EXPECT_EQ(bindmode_command(binds, console, Args{"+movedown", "press"}), Lines{"movedown is press"});
    EXPECT_TRUE(binds.modes.empty());
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown"}), Lines{"movedown is press"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"+movedown"}), Lines{"movedown is hold"});
}

TEST(BindModeCommand, PlainCommandsOnlyTheThreeThatCanBeHeld) {
    const Console console = console_with_actions();
    Binds binds;
    EXPECT_EQ(bindmode_command(binds, console, Args{"god", "hold"}), Lines{"god is hold"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"-noclip", "toggle"}), Lines{"noclip is toggle"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"strafehelper", "press"}), Lines{"strafehelper is press"});
    const Lines runs_once{
        "weapon runs once on press. Use +weapon for a held action; plain commands that can be held or toggled: "
        "noclip, god, strafehelper"};
    EXPECT_EQ(bindmode_command(binds, console, Args{"weapon", "hold"}), runs_once);
    // Plain commands are matched with their case, so GOD is refused where god is accepted, and the
    // refusal repeats the name as typed.
    EXPECT_EQ(bindmode_command(binds, console, Args{"GOD", "hold"}),
              Lines{"GOD runs once on press. Use +GOD for a held action; plain commands that can be held or toggled: "
                    "noclip, god, strafehelper"});
    // strafehelper set to press leaves no entry, and neither do the two refused names.
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"god", BindMode::hold}, {"noclip", BindMode::toggle}}));
}

// The help text's own example: an action the console knows as a "+" command
// may be named without its "+".
TEST(BindModeCommand, AKnownActionWithoutItsPlus) {
    const Console console = console_with_actions();
    Binds binds = default_record();
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown", "toggle"}), Lines{"movedown is toggle"});
    // This is the c key, which the default binds tie to "+movedown".
    const KeyCode c = KeyCode::keyboard(0x43);
    std::vector<std::optional<std::string>> texts;
    for (int press = 0; press < 3; ++press) {
        texts.push_back(key_event_commands(binds, c, true));
        texts.push_back(key_event_commands(binds, c, false));
    }
    // As a toggle, the action changes on key down alone: presses one and three switch it on, press
    // two switches it off, and each key up gives nothing. Three presses therefore leave it on.
    EXPECT_EQ(texts, (std::vector<std::optional<std::string>>{"+movedown", std::nullopt, "-movedown", std::nullopt,
                                                              "+movedown", std::nullopt}));
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown", "press"}), Lines{"movedown is press"});
    // The third press left movedown on, and leaving toggle mode would strand it there, so the
    // change queues the release.
    EXPECT_EQ(take_pending_commands(binds), "-movedown");
    // Without a stored mode a "+" bind is held: key down sends the "+" form and key up the "-"
    // form, even though bindmode answers "press" for the bare name.
    EXPECT_EQ(key_event_commands(binds, c, true), "+movedown");
    EXPECT_EQ(key_event_commands(binds, c, false), "-movedown");
    EXPECT_EQ(bindmode_command(binds, console, Args{"movedown"}), Lines{"movedown is press"});

    // A known action is found whatever its capitals, unlike the plain commands, and is stored in
    // lower case.
    EXPECT_EQ(bindmode_command(binds, console, Args{"Forward", "toggle"}), Lines{"Forward is toggle"});
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"forward", BindMode::toggle}}));
    // A console without the action refuses the bare name.
    Binds other;
    EXPECT_EQ(bindmode_command(other, Console("/nonexistent/cfg"), Args{"movedown", "toggle"}),
              Lines{"movedown runs once on press. Use +movedown for a held action; plain commands that can be held or "
                    "toggled: noclip, god, strafehelper"});
    EXPECT_TRUE(other.modes.empty());
}

TEST(BindModeCommand, UsageListsTheStoredModesOrNone) {
    const Console console = console_with_actions();
    Binds binds;
    const std::string usage = "usage: bindmode <action> hold|toggle|press. set now: ";
    EXPECT_EQ(bindmode_command(binds, console, Args{}), Lines{usage + "none"});
    // Mode words are matched exactly, so "Hold" gets the usage line and stores nothing.
    EXPECT_EQ(bindmode_command(binds, console, Args{"x", "Hold"}), Lines{usage + "none"});
    EXPECT_TRUE(binds.modes.empty());
    bindmode_command(binds, console, Args{"+movedown", "toggle"});
    bindmode_command(binds, console, Args{"god", "hold"});
    // A third word is refused too. The stored modes are listed by name and not in the order they
    // were set: god came second but is shown first.
    EXPECT_EQ(bindmode_command(binds, console, Args{"+x", "hold", "now"}), Lines{usage + "god hold, movedown toggle"});
    EXPECT_EQ(bindmode_command(binds, console, Args{"+x", "on"}), Lines{usage + "god hold, movedown toggle"});
}

TEST(BindModeCommand, ChangingAHeldActionQueuesItsRelease) {
    const Console console = console_with_actions();
    Binds binds;
    default_binds(binds);
    ASSERT_EQ(key_event_commands(binds, KeyCode::mouse_button(0), true), "+attack");
    EXPECT_EQ(bindmode_command(binds, console, Args{"+attack", "toggle"}), Lines{"attack is toggle"});
    // In toggle mode letting go of the button sends nothing, so without this queued release the
    // attack begun under hold would stay on.
    EXPECT_EQ(take_pending_commands(binds), "-attack");
}

TEST(RunBindCommand, AnswersForTheSixCommandsOnly) {
    const Console console = console_with_actions();
    Binds binds;
    default_binds(binds);
    // The result is optional: an empty list means a bind command ran and had nothing to say, while
    // nullopt, as for say below, means the command isn't one of these.
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"bind", {"w"}}), Lines{"w = \"+forward\""});
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"bindmode", {}}),
              Lines{"usage: bindmode <action> hold|toggle|press. set now: none"});
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"unbind", {"w"}}), Lines{});
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"bindreset", {}}), Lines{"binds back to the defaults"});
    // bindreset has just restored the w removed above, so the list is back to its full 22 lines.
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"bindlist", {}})->size(), 22U);
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"unbindall", {"ignored"}}), Lines{});
    EXPECT_TRUE(binds.keys.empty());
    EXPECT_EQ(run_bind_command(binds, console, GameCommand{"say", {"hi"}}), std::nullopt);
}

TEST(RunBindCommand, RegistersTheHelpTexts) {
    Console console("/nonexistent/cfg");
    register_bind_commands(console);
    // at throws for a name that was never registered, so these lines check the registration as
    // well as the help text.
    EXPECT_EQ(console.commands.at("bind"),
              "bind a key: bind <key> <command> (bind <key> shows it; +commands are held)");
    EXPECT_EQ(console.commands.at("unbind"), "remove a key's bind: unbind <key>");
    EXPECT_EQ(console.commands.at("unbindall"), "remove every bind (bindreset brings the defaults back)");
    EXPECT_EQ(console.commands.at("bindreset"), "back to the default binds");
    EXPECT_EQ(console.commands.at("bindlist"), "list every bind");
    EXPECT_EQ(console.commands.at("bindmode"),
              "hold or toggle an action: bindmode <action> hold|toggle (crouch as a toggle: bindmode movedown toggle)");
}

}  // namespace
}  // namespace varlo
