// The library and the leaderboard panel as a player sees them, each in a
// running client under its own X server with the local test backend as
// cl_backend: the library's entries and, after real clicks, crosshairs
// picked and shown, one used and saved to config.cfg, and a model of the
// game data turning in the preview; the leaderboard's rows in their tier
// colours with the own place, and a real click on "refresh" making a
// second leaderboard request.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "tests/e2e/client/watched_client.hpp"
#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_backend_program.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using varlo::testing::file_text;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

void write_png(const std::filesystem::path& path, int side, std::array<std::uint8_t, 3> colour) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    ASSERT_NE(stbi_write_png(path.c_str(), side, side, 3, pixels.data(), side * 3), 0);
}

// Pixels of a rectangle close to a colour.
int colour_count(const Picture& picture, int x0, int y0, int x1, int y1, std::array<int, 3> colour) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::array<int, 3> p = picture.at(x, y);
            count += std::abs(p[0] - colour[0]) + std::abs(p[1] - colour[1]) + std::abs(p[2] - colour[2]) < 60 ? 1 : 0;
        }
    }
    return count;
}

// Pixels that differ between two captures in a rectangle.
int changed_count(const Picture& a, const Picture& b, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += a.at(x, y) != b.at(x, y) ? 1 : 0;
    }
    return count;
}

// Where the screen's parts stand in the 1280 x 720 window: the entry list
// on the left, the central panel from x 214, its preview area from y 149,
// its file rows 17 points apart from the default row at y 316.
constexpr int crosshair_entry_y = 290;
constexpr int your_model_entry_y = 178;
constexpr int first_file_row_y = 333;
constexpr int file_row_step = 17;

TEST(ClientLibrary, EntriesThenCrosshairsPickedShownAndOneUsed) {
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    WatchedClient running;
    TempFolder classic_home;
    varlo::testing::write_pk3(classic_home / "generated.pk3",
                              {{"sound/feedback/packaged.wav", "RIFF"}, {"textures/base/packaged.png", "x"}});
    std::vector<std::filesystem::path> pk3s{classic_home / "generated.pk3"};
    const std::optional<std::filesystem::path> game_data = varlo::testing::game_pk3("pak0.pk3");
    if (game_data) pk3s.push_back(*game_data);
    const std::filesystem::path classic = varlo::testing::make_classic_folder(classic_home / "classic", pk3s);
    append_file(running.data() / "qlpath.txt", classic.string());
    write_png(running.data() / "crosshairs/Ring.png", 32, {255, 40, 40});
    write_png(running.data() / "crosshairs/dot.png", 16, {40, 255, 40});
    append_file(running.data() / "sound/mine/beep.wav", "RIFF");
    running.start(in_menu_window({"+menu", "library", "+wait", "30", "+capture", "entries"}), backend);
    ASSERT_TRUE(running.saved("entries")) << running.client->rest_of_output(1s);
    const Picture entries = read_picture(running.png("entries"));
    ASSERT_NE(entries.pixels, nullptr);
    // The entry list holds text down its whole height; the packaged floor
    // texture is listed in the central panel.
    EXPECT_GT(entries.bright_count(16, 80, 200, 580, 120), 500);
    EXPECT_GT(entries.bright_count(214, first_file_row_y - 6, 420, first_file_row_y + 8, 150), 40);

    ASSERT_NO_FATAL_FAILURE(running.click_at(55, crosshair_entry_y, "crosshair"));
    ASSERT_TRUE(running.capture_after("", "crosshairs"));
    const Picture crosshairs = read_picture(running.png("crosshairs"));
    ASSERT_NE(crosshairs.pixels, nullptr);
    // "Ring.png" then "dot.png" under the default row, where the floor list had one row.
    EXPECT_GT(crosshairs.bright_count(214, first_file_row_y + file_row_step - 6, 300,
                                      first_file_row_y + file_row_step + 8, 150), 20);

    ASSERT_NO_FATAL_FAILURE(running.click_at(230, first_file_row_y + file_row_step, "dot"));
    ASSERT_TRUE(running.capture_after("", "picked"));
    const Picture picked = read_picture(running.png("picked"));
    ASSERT_NE(picked.pixels, nullptr);
    // The 16 x 16 green image scaled to 120 points in the preview area.
    EXPECT_GT(colour_count(picked, 214, 149, 600, 289, {40, 255, 40}), 10000);
    EXPECT_LT(colour_count(crosshairs, 214, 149, 600, 289, {40, 255, 40}), 100);

    // Ring.png picked, then used: its row is marked "in use" a frame later.
    // (A double click asks for two presses within 0.3 s of the toolkit's
    // time, more than a client drawing a few frames a second on a busy
    // machine can see; the headless suite clicks twice.)
    ASSERT_NO_FATAL_FAILURE(running.click_at(230, first_file_row_y, "ring"));
    ASSERT_TRUE(running.capture_after("", "ring-picked"));
    const Picture ring = read_picture(running.png("ring-picked"));
    ASSERT_NE(ring.pixels, nullptr);
    EXPECT_GT(colour_count(ring, 214, 149, 600, 289, {255, 40, 40}), 10000);
    ASSERT_NO_FATAL_FAILURE(running.click_at(349, 129, "use"));
    ASSERT_TRUE(running.capture_after("wait 5", "used"));
    const Picture used = read_picture(running.png("used"));
    ASSERT_NE(used.pixels, nullptr);
    // The grey "in use" leaves the default row (it moves beside Ring.png).
    constexpr int default_row_y = first_file_row_y - file_row_step;
    EXPECT_GT(colour_count(ring, 296, default_row_y - 6, 345, default_row_y + 8, {140, 140, 140}), 15);
    EXPECT_LT(colour_count(used, 296, default_row_y - 6, 345, default_row_y + 8, {140, 140, 140}), 5);
    running.client->send_signal(SIGTERM);
    ASSERT_TRUE(running.client->wait(60s));
    running.client.reset();
    EXPECT_NE(file_text(running.data() / "cfg/config.cfg").find("cg_crosshairimage \"Ring.png\""), std::string::npos)
        << file_text(running.data() / "cfg/config.cfg");
}

TEST(ClientLibrary, AModelOfTheGameDataTurnsInThePreview) {
    const std::optional<std::filesystem::path> game_data = varlo::testing::game_pk3("pak0.pk3");
    if (!game_data) GTEST_SKIP() << varlo::testing::missing_game_data("pak0.pk3");
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    WatchedClient running;
    TempFolder classic_home;
    const std::filesystem::path classic = varlo::testing::make_classic_folder(classic_home / "classic", {*game_data});
    append_file(running.data() / "qlpath.txt", classic.string());
    running.start(in_menu_window({"+menu", "library", "+wait", "30", "+capture", "start"}), backend);
    ASSERT_TRUE(running.saved("start")) << running.client->rest_of_output(1s);
    ASSERT_NO_FATAL_FAILURE(running.click_at(55, your_model_entry_y, "your-model"));
    ASSERT_NO_FATAL_FAILURE(running.click_at(230, first_file_row_y, "model"));
    ASSERT_TRUE(running.capture_after("wait 30", "turning-a"));
    ASSERT_TRUE(running.capture_after("wait 30", "turning-b"));
    const Picture a = read_picture(running.png("turning-a"));
    const Picture b = read_picture(running.png("turning-b"));
    ASSERT_NE(a.pixels, nullptr);
    ASSERT_NE(b.pixels, nullptr);
    // The 136-point target holds the model, drawn anew as it turns.
    EXPECT_GT(a.bright_count(214, 149, 350, 285, 60), 200);
    EXPECT_GT(changed_count(a, b, 214, 149, 350, 285), 100);
}

TEST(ClientLeaderboard, RowsInTheirTierColoursAndARefreshAsksAgain) {
    TestBackendProgram backend;
    ASSERT_FALSE(backend.base.empty());
    ASSERT_TRUE(backend.answer(
        "GET", "/ranked/lgduel/leaderboard",
        "200 {\"players\":[{\"position\":1,\"name\":\"ace\",\"rating\":2612,\"peak\":2650},"
        "{\"position\":2,\"name\":\"bee\",\"rating\":2250,\"peak\":2250}],"
        "\"me\":{\"position\":null,\"rating\":1480.4,\"provisional\":true,\"peak\":null}}"));
    WatchedClient running;
    running.start(in_menu_window({}), backend);
    ASSERT_TRUE(backend.process.line_starting("request GET /ranked/lgduel/leaderboard?limit=20 ", 120s));
    ASSERT_TRUE(running.capture_after("wait 30", "board")) << running.client->rest_of_output(1s);
    const Picture board = read_picture(running.png("board"));
    ASSERT_NE(board.pixels, nullptr);
    // The panel at the right: the first row's "gm" rating in gold, the
    // second's "cm" in green, then the own place at the panel's foot.
    EXPECT_GT(colour_count(board, 1056, 97, 1280, 112, {242, 193, 78}), 30);
    EXPECT_GT(colour_count(board, 1056, 114, 1280, 129, {79, 209, 165}), 30);
    EXPECT_LT(colour_count(board, 1056, 97, 1280, 112, {79, 209, 165}), 5);
    EXPECT_GT(board.bright_count(1056, 577, 1280, 592, 150), 100);
    // The button "refresh" left of "x" on the panel's top bar.
    ASSERT_NO_FATAL_FAILURE(running.click_at(1224, 78, "refresh"));
    EXPECT_TRUE(backend.process.line_starting("request GET /ranked/lgduel/leaderboard?limit=20 ", 60s))
        << "a second request after the click";
}

}  // namespace
}  // namespace varlo::test
