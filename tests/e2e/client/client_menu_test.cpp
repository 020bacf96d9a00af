// The client started at the menu with its console open, as a player sees
// it: the console window over the right half of the top of the screen,
// with its grey border, its dark inside, the output lines and the "]"
// input row, and the menu left alone beside it.

#include <csignal>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;


TEST(ClientMenu, TheConsoleWindowShowsOverTheMenu) {
    TempFolder home;
    ClientProcess client(
        home.path(), {"--menu", "0", "0", "1280", "720", "-console", "+wait", "30", "+capture", "menu"},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    const std::optional<std::string> saved = client.line_starting("capture saved:", 120s);
    ASSERT_TRUE(saved.has_value()) << client.rest_of_output(1s);
    client.send_signal(SIGTERM);
    const std::optional<ProcessEnd> end = client.wait(60s);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0);

    const Picture picture = read_picture(home / ".varlo/captures/menu.png");
    ASSERT_NE(picture.pixels, nullptr);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 720);

    // The window's left border runs down the middle of the screen from the
    // title bar to the bottom of the top half: grey (90, 90, 90) against
    // the near-black on both sides of it.
    const int middle = picture.width / 2;
    for (const int y : {40, 120, 200, 300}) {
        EXPECT_NEAR(picture.brightness(middle, y), 90, 30) << "border at y " << y;
        EXPECT_LT(picture.brightness(middle - 10, y), 40) << "the menu beside the window at y " << y;
        EXPECT_LT(picture.brightness(middle + 300, y + 100), 40) << "inside the window at y " << y + 100;
    }
    // Below the window's bottom edge the border stops.
    EXPECT_LT(picture.brightness(middle, 420), 40);
    // The version line at the top of the output and the "]" of the input
    // row, in light text.
    EXPECT_GT(picture.bright_count(middle + 6, 26, middle + 100, 42, 150), 20);
    EXPECT_GT(picture.bright_count(middle + 6, 332, middle + 16, 352, 150), 3);
    // The menu's own screens stay hidden while the console has the screen.
    EXPECT_EQ(picture.bright_count(0, 0, middle - 20, picture.height, 150), 0);
}

}  // namespace
}  // namespace varlo::test
