#pragma once

// The stats file of a capture: the frame's performance figures, the local
// game's tick figures and the local player's exact movement state, as the
// frame loop knows them at the end of the frame, turned into 23 lines
// "key: value". The derived lines (version, fps_avg, ground_speed) and the
// clamp of the tick rate are worked out here.
// Entry points: CaptureStats, capture_stats_text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varlo {

// One other player drawn this frame: client number and position.
struct CapturedPlayer {
    std::uint8_t client = 0;
    std::array<float, 3> position{};
};

struct CaptureStats {
    std::uint64_t frame = 0;      // frames completed before this one
    double frame_ms_avg = 0;      // mean of the frame history, ms
    double frame_ms_max = 0;      // largest of the frame history, ms
    float cpu_ms = 0;             // measured in the previous frame
    std::optional<float> gpu_ms;  // the renderer's last finished GPU time
    std::uint32_t width = 0;      // back buffer
    std::uint32_t height = 0;
    float ui_scale = 1;  // the window's DPI / 96
    bool console_open = false;
    float sv_tickrate = 250;  // as the cvar reads; clamped when written
    std::uint64_t server_tick = 0;
    std::uint32_t ticks_last_second = 0;
    double tick_work_ms_avg = 0;
    std::string map;
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    bool on_ground = false;
    bool crouched = false;
    float view_yaw = 0;
    float view_pitch = 0;
    std::uint64_t prediction_errors = 0;        // 0 without a server view
    std::vector<CapturedPlayer> other_players;  // empty without a server view
};

// The whole stats file: 23 lines, each ending in a line feed.
std::string capture_stats_text(const CaptureStats& stats);

}  // namespace varlo
