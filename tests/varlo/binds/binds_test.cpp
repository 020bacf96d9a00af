/*
 * Checks how a Binds record turns key, mouse and wheel input into command text. The record holds
 * the bind texts, the stored modes, the actions that are on with the keys holding them, and the
 * releases still owed. Because of that state the result of an event depends on the events before
 * it, so the order of calls in a test matters. Changing the mode of an action that is on queues
 * its minus form, which take_pending_commands hands out once; release_held_actions turns off all
 * that is on in one go.
 */
#include "varlo/binds/binds.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using Texts = std::vector<std::optional<std::string>>;

// The values match the Windows virtual-key codes, where a letter has the code of its capital ASCII
// character: 0x57 is W. Mouse buttons count from 0 although their names count from 1.
constexpr KeyCode key_w = KeyCode::keyboard(0x57);
constexpr KeyCode key_c = KeyCode::keyboard(0x43);
constexpr KeyCode key_g = KeyCode::keyboard(0x47);
constexpr KeyCode up_arrow = KeyCode::keyboard(0x26);
constexpr KeyCode mouse1 = KeyCode::mouse_button(0);

Binds default_record() {
    Binds binds;
    default_binds(binds);
    return binds;
}

// The map goes in as it is, without bind_key, so the names must already be canonical: a key stored
// as "W" would not be found by an event for w. The record has no defaults and no modes.
Binds bound(std::map<std::string, std::string> keys) {
    Binds binds;
    binds.keys = std::move(keys);
    return binds;
}

TEST(DefaultBinds, AreTheTwentyTwoPairsAndLeaveTheRestAlone) {
    Binds binds;
    // x is not a default key, so its absence afterwards shows that the keys are replaced and not
    // merged.
    binds.keys["x"] = "say x";
    binds.modes["movedown"] = BindMode::toggle;
    binds.pending = {"-attack"};
    // An action is held under its name without the sign, together with the set of key names that
    // keep it on.
    binds.held["forward"] = {"w"};
    default_binds(binds);
    std::map<std::string, std::string> expected;
    for (const DefaultBind& bind : default_bind_table) expected.emplace(bind.key, bind.text);
    EXPECT_EQ(binds.keys, expected);
    // Building the expected map drops a repeated key silently; the fixed size catches a duplicate
    // in the table.
    EXPECT_EQ(binds.keys.size(), 22U);
    EXPECT_EQ(binds.keys.at("mouse4"), "+voicerecord");
    EXPECT_EQ(binds.keys.at("mwheeldown"), "weapprev");
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"movedown", BindMode::toggle}}));
    EXPECT_EQ(binds.pending, std::vector<std::string>{"-attack"});
    EXPECT_EQ(binds.held.at("forward"), std::set<std::string>{"w"});
}

// An event carries a code and finds its bind through the canonical name, so a default stored under
// another spelling could not be reached by its key.
TEST(DefaultBinds, EveryDefaultKeyIsACanonicalName) {
    for (const DefaultBind& bind : default_bind_table) {
        const std::optional<KeyCode> code = parse_key_name(bind.key);
        ASSERT_TRUE(code) << bind.key;
        EXPECT_EQ(key_name(*code), bind.key);
    }
}

TEST(BindKey, StoresUnderTheCanonicalNameAndRefusesUnknownNames) {
    Binds binds;
    ASSERT_TRUE(bind_key(binds, "W", "+forward"));
    // The name is normalised, F01 to f1, but the text keeps its blanks at both ends.
    ASSERT_TRUE(bind_key(binds, "F01", "  say hi  "));
    EXPECT_EQ(binds.keys, (std::map<std::string, std::string>{{"w", "+forward"}, {"f1", "  say hi  "}}));
    ASSERT_TRUE(bind_key(binds, "w", "+back"));
    EXPECT_EQ(binds.keys.at("w"), "+back");

    EXPECT_EQ(bind_key(binds, "Nope", "quit").error(), "no key called Nope");
    // The name is quoted in the error as it was given, blank included, hence the two spaces after
    // "called".
    EXPECT_EQ(bind_key(binds, " w", "quit").error(), "no key called  w");
    EXPECT_EQ(binds.keys.size(), 2U);

    EXPECT_EQ(bind_of_key_name(binds, "F1"), "  say hi  ");
    EXPECT_EQ(bind_of_key_name(binds, "x"), std::nullopt);
    // An unknown name and an unbound key give the same empty result here; unlike bind_key, this
    // lookup reports no error.
    EXPECT_EQ(bind_of_key_name(binds, "nope"), std::nullopt);

    EXPECT_EQ(unbind_key(binds, "nope").error(), "no key called nope");
    // Removing a bind that is not there succeeds; only a name that stands for no key is an error.
    EXPECT_TRUE(unbind_key(binds, "x"));
    EXPECT_TRUE(unbind_key(binds, "W"));
    EXPECT_EQ(binds.keys, (std::map<std::string, std::string>{{"f1", "  say hi  "}}));
    unbind_all(binds);
    EXPECT_TRUE(binds.keys.empty());
}

TEST(BindModeOf, StoredModeElseHoldForPlusElsePress) {
    Binds binds;
    binds.modes["movedown"] = BindMode::toggle;
    // The last argument tells whether the piece has the plus form. It decides only when no mode is
    // stored: true gives hold, false gives press.
    EXPECT_EQ(bind_mode_of(binds, "+forward", true), BindMode::hold);
    EXPECT_EQ(bind_mode_of(binds, "forward", false), BindMode::press);
    EXPECT_EQ(bind_mode_of(binds, "+-+movedown", true), BindMode::toggle);
    EXPECT_EQ(bind_mode_of(binds, "movedown", false), BindMode::toggle);
    // Modes are stored in lower case and the lookup does not fold case, so MoveDown misses the
    // stored toggle and falls back to hold.
    EXPECT_EQ(bind_mode_of(binds, "MoveDown", true), BindMode::hold);  // exact comparison
}

TEST(SetBindMode, StoresLowerCaseWithoutSignsAndPressRemoves) {
    Binds binds;
    set_bind_mode(binds, "+-MoveDown", BindMode::toggle);
    set_bind_mode(binds, "god", BindMode::hold);
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"god", BindMode::hold}, {"movedown", BindMode::toggle}}));
    // Press is kept as the absence of an entry, so setting it erases the stored mode.
    set_bind_mode(binds, "+movedown", BindMode::press);
    EXPECT_EQ(binds.modes, (std::map<std::string, BindMode>{{"god", BindMode::hold}}));
    // The action was never on, so dropping its toggle owes no release.
    EXPECT_TRUE(binds.pending.empty());
}

// Runs the events in order and gives the text each one returns.
Texts run(Binds& binds, const std::vector<std::pair<KeyCode, bool>>& events) {
    Texts texts;
    for (const auto& [code, pressed] : events) texts.push_back(key_event_commands(binds, code, pressed));
    return texts;
}

TEST(KeyEvents, HoldGoesOnWithTheFirstKeyAndOffWithTheLast) {
    Binds binds = bound({{"w", "+forward"}, {"uparrow", "+forward"}});
    // The set of holding keys grows to w, then to w and uparrow, and shrinks again. Only the steps
    // from empty to one key and from one key to empty give text.
    EXPECT_EQ(run(binds, {{key_w, true}, {up_arrow, true}, {key_w, false}, {up_arrow, false}}),
              (Texts{"+forward", std::nullopt, std::nullopt, "-forward"}));
    // A key held twice (a press the window repeated) still lets go at once.
    EXPECT_EQ(run(binds, {{key_w, true}, {key_w, true}, {key_w, false}}),
              (Texts{"+forward", std::nullopt, "-forward"}));
}

TEST(KeyEvents, AReleaseWithoutAPressRunsNothing) {
    Binds binds = bound({{"w", "+forward"}});
    EXPECT_EQ(key_event_commands(binds, key_w, false), std::nullopt);
    EXPECT_EQ(key_event_commands(binds, key_c, true), std::nullopt);                    // unbound
    EXPECT_EQ(key_event_commands(binds, KeyCode::keyboard(0x1B), true), std::nullopt);  // no name
}

TEST(KeyEvents, PiecesAreSplitTrimmedAndEmptyOnesDropped) {
    Binds binds = bound({{"w", "+forward; weapon 6"}, {"c", " ;; +attack ;\tsay  hi  there ; ;"}, {"g", " ; "}});
    // Only the plus piece has a counterpart on release; weapon 6 runs on the press alone.
    EXPECT_EQ(run(binds, {{key_w, true}, {key_w, false}}), (Texts{"+forward; weapon 6", "-forward"}));
    // Blanks around a piece go, those inside it stay, and the remaining pieces are joined with ";
    // ".
    EXPECT_EQ(run(binds, {{key_c, true}, {key_c, false}}), (Texts{"+attack; say  hi  there", "-attack"}));
    // With no piece left the result is nullopt, not an empty string.
    EXPECT_EQ(run(binds, {{key_g, true}, {key_g, false}}), (Texts{std::nullopt, std::nullopt}));
}

TEST(KeyEvents, ToggleFlipsOnPressesAndPressModeBringsHoldBack) {
    Binds binds = default_record();
    set_bind_mode(binds, "movedown", BindMode::toggle);
    // The presses turn the action on, off and on again while the releases give nothing, so it is
    // on when ctrl comes next.
    EXPECT_EQ(run(binds, {{key_c, true}, {key_c, false}, {key_c, true}, {key_c, false}, {key_c, true}, {key_c, false}}),
              (Texts{"+movedown", std::nullopt, "-movedown", std::nullopt, "+movedown", std::nullopt}));
    // ctrl shares the toggle: it turns the crouch off.
    EXPECT_EQ(key_event_commands(binds, KeyCode::keyboard(0x11), true), "-movedown");
    EXPECT_EQ(key_event_commands(binds, key_c, true), "+movedown");

    // Leaving the toggle while it is on owes the release.
    set_bind_mode(binds, "movedown", BindMode::press);
    EXPECT_EQ(take_pending_commands(binds), "-movedown");
    // With the toggle gone the plus form is back to its default, hold, although the mode was set
    // to press.
    EXPECT_EQ(run(binds, {{key_c, true}, {key_c, false}}), (Texts{"+movedown", "-movedown"}));
    EXPECT_EQ(bind_mode_of(binds, "movedown", false), BindMode::press);
}

TEST(KeyEvents, AModeChangeWhileHeldReleasesTheActionOnce) {
    Binds binds = default_record();
    EXPECT_EQ(key_event_commands(binds, mouse1, true), "+attack");
    set_bind_mode(binds, "+attack", BindMode::toggle);
    // The mode change forgets the holding key at once and moves the owed release to the pending
    // list.
    EXPECT_TRUE(binds.held.empty());
    EXPECT_EQ(take_pending_commands(binds), "-attack");
    EXPECT_EQ(take_pending_commands(binds), std::nullopt);
    // The button's release comes under the toggle now: nothing more runs.
    EXPECT_EQ(key_event_commands(binds, mouse1, false), std::nullopt);

    // An action that is off owes nothing.
    set_bind_mode(binds, "+attack", BindMode::hold);
    EXPECT_EQ(take_pending_commands(binds), std::nullopt);
}

TEST(KeyEvents, PendingReleasesJoinInOrder) {
    Binds binds = default_record();
    key_event_commands(binds, mouse1, true);
    key_event_commands(binds, key_w, true);
    set_bind_mode(binds, "forward", BindMode::toggle);
    set_bind_mode(binds, "attack", BindMode::toggle);
    // The order is that of the mode changes: attack was pressed first, but forward changed mode
    // first.
    EXPECT_EQ(take_pending_commands(binds), "-forward; -attack");
    EXPECT_TRUE(binds.pending.empty());
}

TEST(KeyEvents, HoldModeForAPlainCommandGivesItsPlusAndMinusForms) {
    Binds binds = bound({{"g", "god"}, {"w", "weapon 6"}});
    set_bind_mode(binds, "god", BindMode::hold);
    // A stored hold mode makes a plain command act like a plus bind, so god gives +god and then
    // -god.
    EXPECT_EQ(run(binds, {{key_g, true}, {key_g, false}}), (Texts{"+god", "-god"}));
    EXPECT_EQ(run(binds, {{key_w, true}, {key_w, false}}), (Texts{"weapon 6", std::nullopt}));
}

TEST(ReleaseHeldActions, RunsTheMinusFormOfEveryActionOnAndForgetsThem) {
    Binds binds = default_record();
    set_bind_mode(binds, "movedown", BindMode::toggle);
    run(binds, {{key_w, true},
                {mouse1, true},
                {mouse1, false},
                {key_c, true},
                {KeyCode::keyboard(0x53), true},
                {KeyCode::keyboard(0x53), false}});
    // Attack and back were released earlier, so only the held forward and the toggled movedown
    // remain. The keys are forgotten too, which makes a second call return nothing.
    EXPECT_EQ(release_held_actions(binds), "-forward; -movedown");
    EXPECT_TRUE(binds.held.empty());
    EXPECT_EQ(release_held_actions(binds), std::nullopt);
    // The keys come up later, behind the menu: they run nothing.
    EXPECT_EQ(key_event_commands(binds, key_w, false), std::nullopt);
    // The toggle starts from off again; had the old state survived, this press would give
    // -movedown.
    EXPECT_EQ(key_event_commands(binds, key_c, true), "+movedown");
}

TEST(MenuKey, OnlyAWholeReplaysOrServerBrowserBind) {
    Binds binds = default_record();
    ASSERT_TRUE(bind_key(binds, "r", " Replays "));
    ASSERT_TRUE(bind_key(binds, "t", "replays; say x"));
    ASSERT_TRUE(bind_key(binds, "mouse3", "replays"));
    // The text is trimmed and matched without regard to case, but returned in the case it was
    // bound with.
    EXPECT_EQ(menu_key_command(binds, 0x52), "Replays");
    // A second piece after the semicolon disqualifies the bind, even though the first piece alone
    // would match.
    EXPECT_EQ(menu_key_command(binds, 0x54), std::nullopt);
    EXPECT_EQ(menu_key_command(binds, 0x70), "serverbrowser");  // f1
    EXPECT_EQ(menu_key_command(binds, 0x71), "replays");        // f2
    EXPECT_EQ(menu_key_command(binds, 0x57), std::nullopt);     // +forward
    EXPECT_EQ(menu_key_command(binds, 0x1B), std::nullopt);     // no name
    EXPECT_EQ(menu_key_command(binds, 0x5A), std::nullopt);     // unbound
}

TEST(Wheel, EachNotchIsAPressAndARelease) {
    Binds binds = default_record();
    using Strings = std::vector<std::string>;
    EXPECT_EQ(wheel_commands(binds, 3.0f, "weapon"), (Strings{"weapnext", "weapnext", "weapnext"}));
    EXPECT_EQ(wheel_commands(binds, 3.0f, "JUMP"), Strings{});
    // The notch count is rounded to the nearest whole number: 2.5 gives three, -1.4 one downwards
    // and 0.4 none.
    EXPECT_EQ(wheel_commands(binds, 2.5f, "weapon"), (Strings{"weapnext", "weapnext", "weapnext"}));
    EXPECT_EQ(wheel_commands(binds, -1.4f, ""), Strings{"weapprev"});
    EXPECT_EQ(wheel_commands(binds, 0.4f, "weapon"), Strings{});
    // NaN has no whole-number value to convert to, so it must count as no notch.
    EXPECT_EQ(wheel_commands(binds, std::numeric_limits<float>::quiet_NaN(), "weapon"), Strings{});
    ASSERT_TRUE(bind_key(binds, "mwheeldown", "+zoom"));
    // Two notches give two full pairs, so a plus action is never left on by the wheel, which has
    // no release of its own.
    EXPECT_EQ(wheel_commands(binds, -2.0f, "weapon"), (Strings{"+zoom", "-zoom", "+zoom", "-zoom"}));
    EXPECT_TRUE(wheel_is_jump("Jump"));
    // Case is ignored but blanks are not trimmed.
    EXPECT_FALSE(wheel_is_jump(" jump"));
}

}  // namespace
}  // namespace varlo
