// The settings screens as a player sees them, each captured from a running
// client: the settings tab searched by typing into its search field, the
// escape menu over a local game, the configs and binds sections, a load
// dialog with the lines an import could not keep, and a config sent from
// one player to another through a real dedicated server.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/e2e/client/watched_client.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// Pixels of a rectangle whose blue stands clear of red: the menu's buttons
// and bars, against the grey, white and near-black of everything else.
int blue_count(const Picture& picture, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const stbi_uc* p = picture.pixels.get() + (static_cast<std::ptrdiff_t>(y) * picture.width + x) * 4;
            count += p[2] > p[0] + 50 ? 1 : 0;
        }
    }
    return count;
}

TEST(ClientSettingsScreens, TypingFovIntoTheSearchFieldMarksTheFovRows) {
    WatchedClient running;
    running.start(in_menu_window({"+menu", "settings", "+wait", "30", "+capture", "before"}));
    ASSERT_TRUE(running.saved("before")) << running.client->rest_of_output(1s);
    // The search field sits right of its "search" label above the page.
    ASSERT_NO_FATAL_FAILURE(running.click_at(390, 78, "field"));
    ASSERT_TRUE(run_xdotool(focus_client + " type fov"));
    ASSERT_TRUE(running.capture_after("", "fov")) << running.client->rest_of_output(1s);
    const Picture before = read_picture(running.png("before"));
    const Picture fov = read_picture(running.png("fov"));
    ASSERT_NE(before.pixels, nullptr);
    ASSERT_NE(fov.pixels, nullptr);
    // The typed text replaces the grey hint in the field.
    EXPECT_GT(fov.bright_count(262, 70, 300, 86, 200), 10);
    EXPECT_EQ(before.bright_count(262, 70, 300, 86, 200), 0);
    // The field's "x" clears it, shown only while it holds text.
    EXPECT_GT(blue_count(fov, 526, 70, 540, 86), 100);
    EXPECT_LT(blue_count(before, 526, 70, 540, 86), 20);
    // The one fov row, cg_fov, is scrolled to the middle of the page with
    // its name black on white; at the top the page showed binds buttons.
    // Light text covers far fewer pixels than a marked name's background.
    EXPECT_GT(fov.bright_count(214, 338, 250, 352, 240), 300);
    EXPECT_LT(before.bright_count(214, 338, 250, 352, 240), 100);
    // The rows above and below it are not marked.
    EXPECT_LT(fov.bright_count(214, 315, 250, 329, 240), 100);
    EXPECT_LT(fov.bright_count(214, 361, 250, 375, 240), 100);
}

TEST(ClientSettingsScreens, TheEscapeMenuOverALocalGame) {
    WatchedClient running;
    running.start({"+map", "square", "+wait", "30", "+capture", "game"});
    ASSERT_TRUE(running.client->line_starting("loaded square: ", 120s)) << running.client->rest_of_output(1s);
    ASSERT_TRUE(running.saved("game")) << running.client->rest_of_output(1s);
    const Picture game = read_picture(running.png("game"));
    ASSERT_NE(game.pixels, nullptr);
    const int middle = game.width / 2;
    const int left = middle - 440;
    // The menu's text is revealed over a moment: captured again until the
    // last of it, the grey info lines "offline" and "map square", is in.
    append_file(running.autoexec(), "escmenu game\n");
    Picture menu;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (int attempt = 0; std::chrono::steady_clock::now() < deadline; ++attempt) {
        const std::string name = fmt::format("menu{}", attempt);
        ASSERT_TRUE(running.capture_after("", name)) << running.client->rest_of_output(1s);
        menu = read_picture(running.png(name));
        ASSERT_NE(menu.pixels, nullptr);
        if (menu.bright_count(left + 6, 190, left + 70, 220, 100) > 60) break;
    }
    ASSERT_EQ(menu.width, game.width);
    // The menu's blue title bar across the middle of the top of the view.
    EXPECT_GT(blue_count(menu, middle - 300, 62, middle + 300, 78), 6000);
    EXPECT_LT(blue_count(game, middle - 300, 62, middle + 300, 78), 600);
    // The tab row and the three light rows "> resume", "> disconnect",
    // "> quit" at the window's left edge, where the game showed only sky.
    EXPECT_GT(menu.bright_count(left + 10, 112, left + 85, 172, 200), 80);
    EXPECT_EQ(game.bright_count(left + 10, 112, left + 85, 172, 200), 0);
    // The grey info lines "offline" and "map square" below them.
    EXPECT_GT(menu.bright_count(left + 6, 190, left + 70, 220, 100), 60);
    EXPECT_EQ(menu.bright_count(left + 6, 190, left + 70, 220, 200), 0);
}

TEST(ClientSettingsScreens, TheConfigsAndBindsSections) {
    WatchedClient running;
    running.start(
        in_menu_window({"+writeconfig", "lg", "+menu", "settings", "+wait", "30", "+capture", "sections"}));
    append_file(running.home / ".varlo/cfg/config.cfg", "set cg_fov \"100\"\n");
    ASSERT_TRUE(running.client->line_starting("saved lg.cfg (load it with exec lg)", 120s))
        << running.client->rest_of_output(1s);
    ASSERT_TRUE(running.saved("sections")) << running.client->rest_of_output(1s);
    const Picture sections = read_picture(running.png("sections"));
    ASSERT_NE(sections.pixels, nullptr);
    // The configs section's first row: one button, "> lg"; autoexec.cfg
    // and config.cfg are in the folder too but never listed.
    EXPECT_GT(blue_count(sections, 214, 126, 246, 142), 300);
    EXPECT_LT(blue_count(sections, 262, 126, 420, 142), 20);
    // "save as", the field and the four buttons of the second row.
    EXPECT_GT(blue_count(sections, 464, 149, 852, 166), 3000);
    // The binds section: "+forward" with its "w x" button first, and
    // "+movedown" with two key buttons, "c x" then "ctrl x", before "+ key".
    EXPECT_GT(blue_count(sections, 300, 238, 325, 254), 250);
    EXPECT_GT(blue_count(sections, 300, 353, 325, 369), 250);
    EXPECT_GT(blue_count(sections, 335, 353, 376, 369), 400);
    // "+ key" follows "w x" on the first row, leaving a gap before "hold".
    EXPECT_LT(blue_count(sections, 374, 238, 430, 254), 20);

    // "c x" unbinds c, and the row closes up: ctrl moves to the first place.
    ASSERT_NO_FATAL_FAILURE(running.click_at(311, 360, "unbind"));
    ASSERT_TRUE(run_xdotool(focus_client + " mousemove --window %1 700 500"));
    ASSERT_TRUE(running.capture_after("", "unbound")) << running.client->rest_of_output(1s);
    const Picture unbound = read_picture(running.png("unbound"));
    ASSERT_NE(unbound.pixels, nullptr);
    // ctrl's button now starts the row, "+ key" where ctrl was, nothing where "+ key" was.
    EXPECT_GT(blue_count(unbound, 300, 353, 340, 369), 500);
    EXPECT_LT(blue_count(unbound, 400, 353, 424, 369), 20);
    EXPECT_GT(blue_count(sections, 400, 353, 424, 369), 200);
}

TEST(ClientSettingsScreens, ALoadDialogListsTheLinesAnImportSkipped) {
    TempFolder classic;
    const std::filesystem::path file = classic / "classic.cfg";
    append_file(file, "seta cg_fov \"110\"\nseta com_hunkmegs \"256\"\nseta r_smp \"1\"\nbind F12 \"screenshotJPEG\"\n");
    WatchedClient running;
    running.start(
        {"+map", "square", "+escmenu", "settings", "+importclassic", file.string(), "+wait", "30", "+capture", "load"});
    ASSERT_TRUE(running.saved("load")) << running.client->rest_of_output(1s);
    const Picture load = read_picture(running.png("load"));
    ASSERT_NE(load.pixels, nullptr);
    const int middle = load.width / 2;
    // The dialog's title bar, and below its one ticked part the collapsed
    // blue bar "skipped: 3 lines varlo doesn't have" across the dialog.
    EXPECT_GT(blue_count(load, middle - 370, 103, middle + 370, 117), 6000);
    EXPECT_GT(blue_count(load, middle - 360, 238, middle + 360, 254), 8000);
    // Opened, the bar shows the three skipped lines in grey under it.
    ASSERT_NO_FATAL_FAILURE(running.click_at(middle - 300, 246, "header"));
    ASSERT_TRUE(running.capture_after("", "opened")) << running.client->rest_of_output(1s);
    const Picture opened = read_picture(running.png("opened"));
    ASSERT_NE(opened.pixels, nullptr);
    EXPECT_EQ(load.bright_count(middle - 370, 258, middle - 100, 320, 100), 0);
    EXPECT_GT(opened.bright_count(middle - 370, 258, middle - 100, 320, 100), 200);
}

TEST(ClientSettingsScreens, AConfigSentThroughARealServerReachesTheOtherPlayer) {
    TempFolder server_home;
    ProgramProcess server(VARLO_DS_PROGRAM, server_home.path(), {"+set", "net_port", "0", "+set sv_master \"\""});
    const std::optional<std::string> listening = server.line_starting("listening on udp port ");
    ASSERT_TRUE(listening) << server.rest_of_output(1s);
    const std::string address = "127.0.0.1:" + listening->substr(std::string_view("listening on udp port ").size());

    WatchedClient sender;
    sender.start({"+set", "name", "ay", "+cg_fov", "123", "+connect", address});
    ASSERT_TRUE(sender.client->line_starting("connected to " + address, 120s)) << sender.client->rest_of_output(1s);
    WatchedClient receiver;
    receiver.start({"+set", "name", "bee", "+connect", address});
    ASSERT_TRUE(receiver.client->line_starting("connected to " + address, 120s)) << receiver.client->rest_of_output(1s);
    ASSERT_TRUE(server.line_starting("bee connected (client ", 30s)) << server.rest_of_output(1s);

    append_file(sender.autoexec(), "sendconfig bee\n");
    EXPECT_TRUE(sender.client->line_starting("sending your config to bee (they look it over first)", 30s))
        << sender.client->rest_of_output(1s);
    EXPECT_TRUE(receiver.client->line_starting("ay sent you a config: look it over, then apply or cancel", 30s))
        << receiver.client->rest_of_output(1s);
    ASSERT_TRUE(receiver.capture_after("", "received")) << receiver.client->rest_of_output(1s);
    const Picture received = read_picture(receiver.png("received"));
    ASSERT_NE(received.pixels, nullptr);
    EXPECT_GT(blue_count(received, received.width / 2 - 370, 103, received.width / 2 + 370, 117), 6000);

    server.write("quit\n");
    EXPECT_TRUE(server.wait(30s));
}

}  // namespace
}  // namespace varlo::test
