/*
 * Checks what dispatch_command makes of a typed line: either a message to show or an action for
 * the window to carry out. Nothing is started here, since the function hands the action back
 * instead of running it. Two commands, options and version, also change the settings passed in,
 * and the later tests follow those changes.
 */
#include "varlo-launcher/window/prompt_dispatcher.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

using Kinds = LauncherActionKinds;

// Newest first. The first name is the one that "version" reports while nothing is picked.
const std::vector<std::string> two_installed{"0.0.5-p1", "0.0.4-p17"};

TEST(PromptDispatcher, RepliesAndActionsWordForWord) {
    const std::string help =
        "commands: game \u00b7 server \u00b7 update \u00b7 shortcut game \u00b7 options game <launch options> \u00b7 "
        "version [name] \u00b7 help \u00b7 quit";
    const struct {
        std::string line;
        // Blanks at both ends are trimmed, the tab and the wide space U+3000 included, but words
        // are split at spaces: "help\tme" stays one unknown word. Commands are case-sensitive, and
        // extra words after game or quit are ignored.
        DispatchOutcome expected;
    } cases[] = {
        {"  help  ", MessageLine{help, false}},
        {"?", MessageLine{help, false}},
        {"\t help \u3000", MessageLine{help, false}},
        {"Help", MessageLine{"unknown command \"Help\" (type help)", true}},
        {"replays", MessageLine{"unknown command \"replays\" (type help)", true}},
        {"help\tme", MessageLine{"unknown command \"help\tme\" (type help)", true}},
        {"editor", MessageLine{"no such thing to start: \"editor\" (game)", true}},
        {"shortcut", MessageLine{"no such thing to start: \"\" (game)", true}},
        {"shortcut replays", MessageLine{"no such thing to start: \"replays\" (game)", true}},
        {"shortcut  game ", LauncherAction(Kinds::MakeShortcut{LaunchTarget::game})},
        {"options replays +exec x", MessageLine{"no such thing to start: \"replays\" (game)", true}},
        {"options", MessageLine{"no such thing to start: \"\" (game)", true}},
        {"quit now", LauncherAction(Kinds::Quit{})},
        {"exit", LauncherAction(Kinds::Quit{})},
        {"game", LauncherAction(Kinds::Launch{LaunchTarget::game})},
        {"game editor", LauncherAction(Kinds::Launch{LaunchTarget::game})},
        {"server", LauncherAction(Kinds::OpenServerApp{})},
        {"update", LauncherAction(Kinds::CheckForUpdates{})},
        {"updates", LauncherAction(Kinds::CheckForUpdates{})},
        {"version", MessageLine{"version 0.0.5-p1 (installed: 0.0.5-p1, 0.0.4-p17)", false}},
        {"version 0.0.3-p2", MessageLine{"version 0.0.3-p2 isn't installed", true}},
    };
    for (const auto& c : cases) {
        PanelSettings settings;
        EXPECT_EQ(dispatch_command(c.line, settings, two_installed), c.expected) << c.line;
        // No line in the table may change a choice, the failing options and version lines
        // included. The cast compares the choices alone, without the rest of the settings.
        EXPECT_EQ(static_cast<const PanelChoices&>(settings), PanelChoices{}) << c.line;
    }
}

TEST(PromptDispatcher, OptionsSetTheGamesLaunchOptionsTrimmed) {
    PanelSettings settings;
    settings.game_options = "old";
    EXPECT_EQ(dispatch_command("options game   -cg_fov 110 +exec mycfg  ", settings, two_installed),
              DispatchOutcome(MessageLine{"game launch options: \"-cg_fov 110 +exec mycfg\"", false}));
    EXPECT_EQ(settings.game_options, "-cg_fov 110 +exec mycfg");
    // Without any text after it, the command clears the options; it does not merely show them.
    EXPECT_EQ(dispatch_command("options game", settings, two_installed),
              DispatchOutcome(MessageLine{"game launch options: \"\"", false}));
    EXPECT_EQ(settings.game_options, "");
    // The editor's options are stored separately and stay untouched.
    EXPECT_EQ(settings.editor_options, "");
}

TEST(PromptDispatcher, VersionPicksOnlyAnInstalledName) {
    PanelSettings settings;
    settings.picked_version = "0.0.5-p1";
    EXPECT_EQ(dispatch_command("version 0.0.4-p17", settings, two_installed),
              DispatchOutcome(MessageLine{"version 0.0.4-p17 picked", false}));
    EXPECT_EQ(settings.picked_version, "0.0.4-p17");
    EXPECT_EQ(dispatch_command("version", settings, two_installed),
              DispatchOutcome(MessageLine{"version 0.0.4-p17 (installed: 0.0.5-p1, 0.0.4-p17)", false}));
    // The start of an installed name is not enough: 0.0.4 does not match 0.0.4-p17. A refused name
    // leaves the earlier pick in place, as checked below.
    EXPECT_EQ(dispatch_command("version 0.0.4", settings, two_installed),
              DispatchOutcome(MessageLine{"version 0.0.4 isn't installed", true}));
    EXPECT_EQ(settings.picked_version, "0.0.4-p17");
}

TEST(PromptDispatcher, VersionWithNothingInstalled) {
    PanelSettings settings;
    // The pick names a version that is not installed, so the reply says "none" and not the stored
    // name.
    settings.picked_version = "0.0.5-p1";
    EXPECT_EQ(dispatch_command("version", settings, {}),
              DispatchOutcome(MessageLine{"version none (installed: )", false}));
}

}  // namespace
}  // namespace varlo
