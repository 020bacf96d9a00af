// The stats file of a capture, line by line: every number in its stated
// format, the derived lines, and the offline menu record whose last line
// has nothing after its blank but still ends in a line feed.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "varlo/capture/capture_stats.hpp"

namespace varlo {
namespace {

CaptureStats game_record() {
    CaptureStats stats;
    stats.frame = 4711;
    stats.frame_ms_avg = 4.0;
    stats.frame_ms_max = 12.3456;
    stats.cpu_ms = 1.5f;
    stats.gpu_ms = 2.25f;
    stats.width = 1280;
    stats.height = 720;
    stats.ui_scale = 1.25f;
    stats.console_open = true;
    stats.sv_tickrate = 250.0f;
    stats.server_tick = 123456;
    stats.ticks_last_second = 250;
    stats.tick_work_ms_avg = 0.01234;
    stats.map = "square";
    stats.position = {100.5f, -20.25f, 24.1f};
    stats.velocity = {300.7f, -120.2f, 0.0f};
    stats.on_ground = true;
    stats.crouched = false;
    stats.view_yaw = 135.3f;
    stats.view_pitch = -12.7f;
    stats.prediction_errors = 3;
    stats.other_players = {{1, {10.4f, -5.6f, 24.5f}}, {7, {-100.0f, 2000.49f, 0.0f}}};
    return stats;
}

TEST(CaptureStatsText, EveryLineOfAGameRecord) {
    EXPECT_EQ(capture_stats_text(game_record()),
              "version: 0.0.4\n"
              "frame: 4711\n"
              "fps_avg: 250\n"
              "frame_ms_avg: 4.000\n"
              "frame_ms_max: 12.346\n"
              "cpu_ms: 1.500\n"
              "gpu_ms: 2.250\n"
              "resolution: 1280x720\n"
              "ui_scale: 1.25\n"
              "console_open: true\n"
              "tickrate: 250\n"
              "server_tick: 123456\n"
              "ticks_last_second: 250\n"
              "tick_work_ms_avg: 0.0123\n"
              "map: square\n"
              "position: 100.500 -20.250 24.100\n"
              "velocity: 301 -120 0\n"
              "ground_speed: 323.8\n"
              "on_ground: true\n"
              "crouched: false\n"
              "view: yaw 135.3 pitch -12.7\n"
              "prediction_errors: 3\n"
              "other_players: 1@10,-6,25 7@-100,2000,0\n");
}

// In the menu before any GPU time and offline: no server, so no errors and
// no other players; a history of nothing reads as 1000 / 0.001.
TEST(CaptureStatsText, MenuRecordWithoutGpuTimeOrPlayers) {
    CaptureStats stats;
    stats.ui_scale = 1.0f;
    stats.sv_tickrate = 250.0f;
    stats.map = "square";
    const std::string text = capture_stats_text(stats);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
    EXPECT_NE(text.find("\nfps_avg: 1000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ngpu_ms: -\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nui_scale: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nconsole_open: false\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\nprediction_errors: 0\nother_players: \n")) << text;
}

TEST(CaptureStatsText, TickrateIsClampedAndShortest) {
    struct Case {
        float sv_tickrate;
        std::string line;
    };
    const Case cases[] = {
        {250.0f, "tickrate: 250\n"},
        {62.5f, "tickrate: 62.5\n"},
        {0.1f, "tickrate: 1\n"},
        {-40.0f, "tickrate: 1\n"},
        {5000.0f, "tickrate: 1000\n"},
        {std::numeric_limits<float>::infinity(), "tickrate: 1000\n"},
        {std::numeric_limits<float>::quiet_NaN(), "tickrate: 250\n"},
    };
    for (const Case& c : cases) {
        CaptureStats stats;
        stats.sv_tickrate = c.sv_tickrate;
        EXPECT_NE(capture_stats_text(stats).find("\n" + c.line), std::string::npos) << c.sv_tickrate;
    }
}

}  // namespace
}  // namespace varlo
