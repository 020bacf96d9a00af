/*
 * Checks with one table how the argument list becomes a launcher mode, and whether that mode goes
 * through the self-update first.
 */
#include "varlo-launcher/launcher_mode.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace varlo {
namespace {

TEST(LauncherMode, TheFirstArgumentPicksTheMode) {
    struct Case {
        std::vector<std::string> arguments;
        LauncherMode mode;
        bool self_update;
    };
    // Matching is exact, case included: EDITOR picks the game and --VERSION the plain window. A
    // --capture with no file behind it leaves the file unset. Installing, printing the version,
    // making shortcuts and capturing the launcher window skip the self-update, while the server
    // app runs it even with a capture file.
    const Case cases[] = {
        {{}, WindowMode{}, true},
        {{"--install"}, InstallMode{}, false},
        {{"--install", "build/release", "more"}, InstallMode{"build/release"}, false},
        {{"--version", "x"}, VersionMode{}, false},
        {{"--shortcuts"}, ShortcutsMode{}, false},
        {{"--launch"}, LaunchMode{LaunchTarget::game}, true},
        {{"--launch", "editor"}, LaunchMode{LaunchTarget::editor}, true},
        {{"--launch", "EDITOR"}, LaunchMode{LaunchTarget::game}, true},
        {{"--launch", "game"}, LaunchMode{LaunchTarget::game}, true},
        {{"--server"}, ServerAppMode{}, true},
        {{"--server", "foo"}, ServerAppMode{}, true},
        {{"--server", "--capture"}, ServerAppMode{}, true},
        {{"--server", "--capture", "s.png"}, ServerAppMode{"s.png"}, true},
        {{"--capture"}, CaptureMode{}, false},
        {{"--capture", "w.png"}, CaptureMode{"w.png"}, false},
        {{"--versoin"}, WindowMode{}, true},
        {{"--VERSION"}, WindowMode{}, true},
        {{"launch"}, WindowMode{}, true},
    };
    for (const Case& c : cases) {
        // An empty list has no first element to name in a failure message, so indexing it must be
        // avoided.
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(launcher_mode(c.arguments), c.mode) << what;
        EXPECT_EQ(runs_self_update(launcher_mode(c.arguments)), c.self_update) << what;
    }
}

}  // namespace
}  // namespace varlo
