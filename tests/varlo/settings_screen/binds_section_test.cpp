// The binds section of the settings page: the groups built from the binds,
// the key buttons, the capture of a new key, the mode buttons, the new-bind
// row and the defaults button, with the exact commands they queue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/varlo/settings_screen/screen_fixture.hpp"
#include "varlo/settings/screen/binds_section.hpp"

namespace varlo {
namespace {

using testing::ScreenFixture;

// Checks how key binds become rows of the settings page and which console command each button
// there queues. The first tests call bind_groups, push_to_group and the mode functions directly on
// a Binds value. The later ones draw the section through ScreenFixture, click or press a key, and
// read the command text from screen.queued. A widget has to be drawn before it can be found or
// clicked, so frames come before each lookup, and more frames follow where a hover text or changed
// state is expected.
std::vector<std::string> commands_of(const std::vector<BindGroup>& groups) {
    std::vector<std::string> commands;
    for (const BindGroup& group : groups) commands.push_back(group.command);
    return commands;
}

// Row order matters as well as content, because other tests index into it: +moveleft is 2,
// +movedown is 5, and the 21 entries put the first row of any other command at 21.
const std::vector<std::string> default_rows = {
    "+forward", "+back",         "+moveleft", "+moveright", "+moveup",  "+movedown",  "+scores",
    "+attack",  "+attack2",      "+voicerecord", "weapon 1", "weapon 6", "weapnext",   "weapprev",
    "messagemode", "serverbrowser", "replays", "savereplay", "savefight", "savepos",   "loadpos"};

TEST(BindGroups, DefaultBindsGiveOneRowPerDefaultCommand) {
    Binds binds;
    default_binds(binds);
    const std::vector<BindGroup> groups = bind_groups(binds);
    EXPECT_EQ(commands_of(groups), default_rows);
    // One command with two keys gives one row holding both, not a row for each key.
    EXPECT_EQ(groups[5], (BindGroup{"+movedown", {"c", "ctrl"}}));
    EXPECT_EQ(groups[0], (BindGroup{"+forward", {"w"}}));
}

// The default commands have their rows even when nothing is bound, so a player who unbinds a key
// still finds the row to bind it again.
TEST(BindGroups, EveryDefaultRowStaysWithoutKeys) {
    Binds binds;
    unbind_all(binds);
    const std::vector<BindGroup> groups = bind_groups(binds);
    EXPECT_EQ(commands_of(groups), default_rows);
    for (const BindGroup& group : groups) EXPECT_TRUE(group.keys.empty()) << group.command;
}

// The binds are made out of order on purpose. The w key was there before uparrow, and "say hi" was
// bound before "exec lg", yet both come out sorted by text. Commands outside the defaults follow
// after all 21 default rows.
TEST(BindGroups, KeysFollowNameOrderAndOtherCommandsTheirTextOrder) {
    Binds binds;
    default_binds(binds);
    ASSERT_TRUE(bind_key(binds, "uparrow", "+forward"));
    ASSERT_TRUE(bind_key(binds, "k", "say hi"));
    ASSERT_TRUE(bind_key(binds, "b", "exec lg"));
    ASSERT_TRUE(bind_key(binds, "a", "say hi"));  // no longer +moveleft
    const std::vector<BindGroup> groups = bind_groups(binds);
    EXPECT_EQ(groups[0], (BindGroup{"+forward", {"uparrow", "w"}}));
    // Binding the a key elsewhere took away the only key of +moveleft, and its row stays in place
    // with no keys.
    EXPECT_EQ(groups[2], (BindGroup{"+moveleft", {}}));
    ASSERT_EQ(groups.size(), default_rows.size() + 2);
    EXPECT_EQ(groups[21], (BindGroup{"exec lg", {"b"}}));
    EXPECT_EQ(groups[22], (BindGroup{"say hi", {"a", "k"}}));
}

// Pushing without a key creates an empty group, and a later push of the same text adds its key
// there and makes no second group. Capitals count, so +Attack is a group of its own, and groups
// stay in the order of their first push.
TEST(BindGroups, PushingFindsTheGroupByExactText) {
    std::vector<BindGroup> groups;
    push_to_group(groups, "+attack", std::nullopt);
    push_to_group(groups, "+Attack", "x");
    push_to_group(groups, "+attack", "mouse1");
    EXPECT_EQ(groups, (std::vector<BindGroup>{{"+attack", {"mouse1"}}, {"+Attack", {"x"}}}));
}

// The second argument says whether the command starts with a plus. Such commands have no press
// step, and one that is in press mode anyway goes on to toggle, as from hold. Others go hold,
// toggle, press and back to hold.
TEST(BindModes, PlusCommandsSwitchBetweenHoldAndToggleTheOthersCycle) {
    EXPECT_EQ(next_bind_mode(BindMode::hold, true), BindMode::toggle);
    EXPECT_EQ(next_bind_mode(BindMode::toggle, true), BindMode::hold);
    EXPECT_EQ(next_bind_mode(BindMode::press, true), BindMode::toggle);
    EXPECT_EQ(next_bind_mode(BindMode::hold, false), BindMode::toggle);
    EXPECT_EQ(next_bind_mode(BindMode::toggle, false), BindMode::press);
    EXPECT_EQ(next_bind_mode(BindMode::press, false), BindMode::hold);
    // A leading plus is enough, even for an unknown name such as +x. Without it the whole command
    // must match one of the named ones, so godmode gets no button although it starts with god.
    for (const char* command : {"+movedown", "+x", "god", "noclip", "strafehelper"}) EXPECT_TRUE(has_mode_button(command));
    for (const char* command : {"weapon 1", "godmode", "-movedown", ""}) EXPECT_FALSE(has_mode_button(command));
}

TEST(BindsSection, AKeyButtonUnbindsItsKey) {
    ScreenFixture screen;
    screen.frames(2);
    ASSERT_NE(screen.in_row("+movedown", "c x"), nullptr);
    ASSERT_NE(screen.in_row("+movedown", "ctrl x"), nullptr);
    // Pointing without clicking brings up the hover text, which names the same command that the
    // click then queues.
    screen.driver.point_at(screen.in_row("+movedown", "c x")->rect.GetCenter());
    screen.frames(2);
    EXPECT_TRUE(screen.driver.shows("unbind c"));
    screen.click("c x");
    EXPECT_EQ(screen.queued, std::vector<std::string>{"unbind c"});
}

TEST(BindsSection, AKeyPressedForTheWaitingCommandBindsItThere) {
    ScreenFixture screen;
    screen.frames(2);
    ASSERT_NE(screen.in_row("weapon 6", "+ key"), nullptr);
    // Clicked by id and not by label, because other rows have a "+ key" button too.
    screen.click(screen.in_row("weapon 6", "+ key")->id);
    EXPECT_EQ(screen.view.capturing_bind, "weapon 6");
    screen.frame();
    EXPECT_TRUE(screen.driver.shows("press a key for weapon 6"));
    // Stands for the key the player presses during the next frame. While a command waits, that key
    // is turned into a bind for it.
    screen.pressed = "q";
    screen.frame();
    EXPECT_EQ(screen.queued, std::vector<std::string>{"bind q \"weapon 6\""});
    screen.frame();
    EXPECT_FALSE(screen.driver.shows("press a key for weapon 6"));
    EXPECT_FALSE(screen.view.capturing_bind.has_value());

    // Quoting in both directions: the inner quotes are dropped, since they would end the quoted
    // command early, and the semicolon key is quoted, since it would otherwise separate two
    // commands.
    screen.view.capturing_bind = "say \"gg\"";
    screen.frame();
    screen.pressed = ";";
    screen.frame();
    EXPECT_EQ(screen.queued.back(), "bind \";\" \"say gg\"");
}

// The left mouse button is itself a key that can be bound, so one click arrives both as a click on
// the page and as mouse1. On cancel the click has to win, or cancelling would bind mouse1.
TEST(BindsSection, TheLeftButtonOnCancelCancelsAndElsewhereIsBound) {
    ScreenFixture screen;
    screen.view.capturing_bind = "weapon 6";
    screen.frames(2);
    const ImVec2 cancel = ui::find_widget(screen.driver.context, "> cancel")->rect.GetCenter();
    screen.driver.click_at(cancel);
    screen.pressed = "mouse1";  // the press of that click
    screen.frames(2);
    EXPECT_TRUE(screen.queued.empty());
    EXPECT_FALSE(screen.view.capturing_bind.has_value());

    screen.view.capturing_bind = "weapon 6";
    screen.frames(2);
    // A point away from the cancel button, where the same press counts as the chosen key.
    screen.driver.click_at(ImVec2(1200.0f, 5900.0f));
    screen.pressed = "mouse1";
    screen.frames(2);
    EXPECT_EQ(screen.queued, std::vector<std::string>{"bind mouse1 \"weapon 6\""});
}

TEST(BindsSection, TheModeButtonSwitchesToTheNextMode) {
    ScreenFixture screen;
    // The god command is not among the default rows, so it needs a key before it has a row with a
    // mode button.
    ASSERT_TRUE(bind_key(screen.binds, "g", "god"));
    screen.frames(2);
    ASSERT_NE(screen.in_row("+movedown", "hold"), nullptr);
    screen.driver.point_at(screen.in_row("+movedown", "hold")->rect.GetCenter());
    screen.frames(2);
    EXPECT_TRUE(screen.driver.shows("switch to toggle"));
    screen.click(screen.in_row("+movedown", "hold")->id);
    EXPECT_EQ(screen.queued, std::vector<std::string>{"bindmode +movedown toggle"});

    // The click only queued a command, so the test sets the new mode itself before looking for the
    // button under its new label.
    set_bind_mode(screen.binds, "+movedown", BindMode::toggle);
    screen.frames(2);
    screen.click(screen.in_row("+movedown", "toggle")->id);
    EXPECT_EQ(screen.queued.back(), "bindmode +movedown hold");

    ASSERT_NE(screen.in_row("god", "press"), nullptr);
    screen.click(screen.in_row("god", "press")->id);
    // The god row starts in press mode, and after press comes hold, so this also covers the wrap
    // at the end of the three-mode cycle.
    EXPECT_EQ(screen.queued.back(), "bindmode god hold");

    for (const char* mode : {"hold", "toggle", "press"}) EXPECT_EQ(screen.in_row("weapon 1", mode), nullptr) << mode;

    ASSERT_TRUE(bind_key(screen.binds, "j", "++jump;quit"));
    screen.frames(2);
    ASSERT_NE(screen.in_row("++jump;quit", "hold"), nullptr);
    screen.click(screen.in_row("++jump;quit", "hold")->id);
    // The doubled plus goes out as a single one. The quotes are needed because a bare semicolon
    // would end the bindmode command and run quit as the next one.
    EXPECT_EQ(screen.queued.back(), "bindmode \"+jump;quit\" toggle");
}

TEST(BindsSection, ANewBindCapturesTheTrimmedCommand) {
    ScreenFixture screen;
    // Blanks alone trim to nothing, so the button must not start a capture for an empty command.
    screen.view.new_bind = "   ";
    screen.frames(2);
    screen.click(screen.in_row("new bind", "+ key")->id);
    EXPECT_FALSE(screen.view.capturing_bind.has_value());

    screen.view.new_bind = "  exec lg ";
    screen.frame();
    screen.click(screen.in_row("new bind", "+ key")->id);
    EXPECT_EQ(screen.view.capturing_bind, "exec lg");
    // Starting the capture empties the field at once, though no bind is queued until a key has
    // been pressed.
    EXPECT_TRUE(screen.view.new_bind.empty());
    EXPECT_TRUE(screen.queued.empty());
}

TEST(BindsSection, DefaultsResetsEveryBind) {
    ScreenFixture screen;
    screen.frames(2);
    screen.driver.point_at(ui::find_widget(screen.driver.context, "> defaults")->rect.GetCenter());
    screen.frames(2);
    EXPECT_TRUE(screen.driver.shows("every bind back to the defaults (bindreset)"));
    screen.click("> defaults");
    EXPECT_EQ(screen.queued, std::vector<std::string>{"bindreset"});
}

}  // namespace
}  // namespace varlo
