/*
 * Checks what a capture request produces: a picture and a text file of frame stats in the captures
 * folder, and a console line that gives the path or the reason it failed. Tests start a whole
 * client on the harness and then either run a frame, call capture_step with a request set by hand,
 * or read the stats without writing files. A request is used up by the attempt, whether it
 * succeeds or the read back fails.
 */
#include "varlo/main/capture_step.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/main/frame_loop.hpp"

namespace varlo {
namespace {

using testing::ClientHarness;
using testing::console_lines;

// An empty table is enough: the capture asked for at startup is made without looking up a handler
// here.
const GameCommandHandlers no_handlers;

// Text after the last newline is not returned but fails the check: "a\nb" gives just "a" and
// leaves start at 2 of 3 characters.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the last line ends in a newline";
    return lines;
}

TEST(CaptureStep, InTheMenuWithoutAGpuTime) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started({"--menu", "+capture", "menu"});
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(run_frame(*app, no_handlers).value(), FrameEnd::next_frame);
    const std::filesystem::path png = harness.data_folder() / "captures/menu.png";
    EXPECT_EQ(console_lines(*app).back(), "capture saved: " + png.string());
    EXPECT_TRUE(std::filesystem::exists(png));
    const std::vector<std::string> lines =
        lines_of(read_whole_file(harness.data_folder() / "captures/menu.txt").value());
    // Stops the test here if lines are missing, since the checks below index up to 22.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "version: 0.0.4");
    // The capture is made within the first frame, before that frame is counted. The offline test
    // below reads its stats after a whole frame and gets 1.
    EXPECT_EQ(lines[1], "frame: 0");
    EXPECT_EQ(lines[6], "gpu_ms: -");
    EXPECT_EQ(lines[7], "resolution: 1280x720");
    EXPECT_EQ(lines[14], "map: square");
    EXPECT_EQ(lines[21], "prediction_errors: 0");
    EXPECT_EQ(lines[22], "other_players: ");
    EXPECT_EQ(app->capture_request, std::nullopt);
}

TEST(CaptureStep, OfflineTheStatsHoldTheLocalPlayer) {
    ClientHarness harness;
    harness.display.gpu_ms = 1.25f;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(run_frame(*app, no_handlers).value(), FrameEnd::next_frame);
    app->capture_request = "game";
    app->server_view.prediction.mispredictions = 7;  // no source: not counted
    const CaptureStats stats = frame_capture_stats(*app);
    EXPECT_EQ(stats.frame, 1u);
    EXPECT_EQ(stats.gpu_ms, 1.25f);
    EXPECT_EQ(stats.prediction_errors, 0u);
    EXPECT_TRUE(stats.other_players.empty());
    // Offline the position comes from the game's own player 0, not from a server view.
    const MoveState& local = player(*app->game, 0)->move;
    EXPECT_EQ(stats.position, (std::array<float, 3>{local.origin.x, local.origin.y, local.origin.z}));
    EXPECT_EQ(stats.view_yaw, app->view_yaw);
}

// Following a server, the capture lists the other players drawn this
// frame: not the own record that a third-person view draws as well.
TEST(CaptureStep, FollowingAServerTheStatsListTheOtherPlayers) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(run_frame(*app, no_handlers).value(), FrameEnd::next_frame);
    app->server_view = new_server_view(testing::playback_named("a demo"), harness.clock.now());
    EntityState other;
    other.slot = 3;
    other.origin = {10.4f, -20.6f, 30};
    EntityState own;
    own.slot = 0;
    own.origin = {1, 2, 3};
    app->viewed_players.other_players = {other};
    app->viewed_players.drawn_players = {own, other};
    const CaptureStats stats = frame_capture_stats(*app);
    ASSERT_EQ(stats.other_players.size(), 1u);
    EXPECT_EQ(stats.other_players[0].client, 3u);
}

TEST(CaptureStep, ANameOutsideTheCapturesFolderIsRefused) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    // Two names contain a folder separator and two are the special folder names, so none can be a
    // plain file in the folder.
    for (const char* name : {"../qlpath", "a/b", "..", "."}) {
        app->capture_request = name;
        capture_step(*app);
        EXPECT_EQ(console_lines(*app).back(), fmt::format("capture failed: {} isn't a plain file name", name));
    }
    // "../qlpath" would have ended up here, one level above the captures folder.
    EXPECT_FALSE(std::filesystem::exists(harness.data_folder() / "qlpath.png"));
    // The name is checked before the display is asked for the picture.
    EXPECT_EQ(std::ranges::count(harness.display.calls, "capture"), 0) << "nothing was read back";
}

TEST(CaptureStep, AReadBackFailureIsReported) {
    ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    harness.display.failures["capture"] = "the staging copy failed";
    app->capture_request = "x";
    capture_step(*app);
    EXPECT_EQ(console_lines(*app).back(), "capture failed: the staging copy failed");
    // Cleared after the failure too, so the next frame doesn't try the same capture again.
    EXPECT_EQ(app->capture_request, std::nullopt);
}

}  // namespace
}  // namespace varlo
