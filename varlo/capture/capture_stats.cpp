/*
 * Turns the stats into text, one "key: value" line each, in the fixed order of the calls below.
 * Values with a set number of decimals are formatted first and passed on as text; the rest go
 * straight to the formatter.
 */
#include "varlo/capture/capture_stats.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "common/version_tag.hpp"

namespace varlo {

namespace {

// A tick rate the game could not run at reads as the nearest one it can.
float clamped_tickrate(float tickrate) {
    // NaN compares false with both bounds, so the clamp would let it through; it reads as 250
    // instead. A rate of 5000 reads as 1000, and 0 as 1.
    if (std::isnan(tickrate)) return 250.0f;
    return std::clamp(tickrate, 1.0f, 1000.0f);
}

// Players are parted by single spaces, as in "2@100,-20,24 5@0,64,8"; with no other players the
// text is empty, but its line is still written.
std::string other_players_text(const std::vector<CapturedPlayer>& players) {
    std::string text;
    for (const CapturedPlayer& player : players) {
        if (!text.empty()) text += ' ';
        // Halves round away from zero, so -0.5 gives -1. Going through an integer also keeps a
        // small negative coordinate from showing as "-0".
        const auto whole = [](float v) { return saturating_cast<std::int64_t>(std::round(v)); };
        fmt::format_to(std::back_inserter(text), "{}@{},{},{}", static_cast<unsigned>(player.client),
                       whole(player.position[0]), whole(player.position[1]), whole(player.position[2]));
    }
    return text;
}

}  // namespace

std::string capture_stats_text(const CaptureStats& stats) {
    std::string text;
    const auto line = [&text](std::string_view key, const auto& value) {
        fmt::format_to(std::back_inserter(text), "{}: {}\n", key, value);
    };
    const auto& p = stats.position;
    const auto& v = stats.velocity;
    // Only the horizontal part counts: a velocity of 300 400 -200 gives 500.0, however fast the
    // fall.
    const float ground_speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);

    line("version", build_version);
    line("frame", stats.frame);
    // An average of 8 ms gives 125. The floor of 0.001 ms keeps a zero average from dividing by
    // zero, and caps the figure at 1000000.
    line("fps_avg", fmt::format("{:.0f}", 1000.0 / std::max(stats.frame_ms_avg, 0.001)));
    line("frame_ms_avg", fmt::format("{:.3f}", stats.frame_ms_avg));
    line("frame_ms_max", fmt::format("{:.3f}", stats.frame_ms_max));
    line("cpu_ms", fmt::format("{:.3f}", stats.cpu_ms));
    // Without a GPU time the line stays, with "-" as its value, so the set of keys doesn't change.
    line("gpu_ms", stats.gpu_ms ? fmt::format("{:.3f}", *stats.gpu_ms) : std::string("-"));
    line("resolution", fmt::format("{}x{}", stats.width, stats.height));
    line("ui_scale", format_f32(stats.ui_scale));
    line("console_open", stats.console_open);
    line("tickrate", format_f32(clamped_tickrate(stats.sv_tickrate)));
    line("server_tick", stats.server_tick);
    line("ticks_last_second", stats.ticks_last_second);
    line("tick_work_ms_avg", fmt::format("{:.4f}", stats.tick_work_ms_avg));
    line("map", stats.map);
    line("position", fmt::format("{:.3f} {:.3f} {:.3f}", p[0], p[1], p[2]));
    line("velocity", fmt::format("{:.0f} {:.0f} {:.0f}", v[0], v[1], v[2]));
    line("ground_speed", fmt::format("{:.1f}", ground_speed));
    line("on_ground", stats.on_ground);
    line("crouched", stats.crouched);
    line("view", fmt::format("yaw {:.1f} pitch {:.1f}", stats.view_yaw, stats.view_pitch));
    line("prediction_errors", stats.prediction_errors);
    line("other_players", other_players_text(stats.other_players));
    return text;
}

}  // namespace varlo
