#pragma once

// The frame's HUD step: everything drawn over the game as text or gauge,
// computed from the client's records and the cvars into app.hud (the menu
// frame places and paints it). The pure pieces are public so that each line
// is tested on its own; hud_step runs them all once per frame, after the
// server's input and before the worker replies and the menu frame.
// What it keeps between frames is HudMemory (records/hud_records.hpp).
// Entry points: run_timer_text, update_run_timer, fps_text,
// frame_times_line, server_text, overlay_text,
// accuracy_percent_text, spectate_line, sorted_score_rows, HudInputs,
// hud_inputs, hud_game_time_us, hud_move_params, probe_command, hud_step.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "platform/instant.hpp"
#include "varlo/hud/records/hud_records.hpp"
#include "varlo/main/app/frame_timing.hpp"

namespace varlo {

struct ClientApp;

// The timer's text at this game time (the menus' run-timer format); 0.000
// while not running.
std::string run_timer_text(const RunTimer& timer, std::uint64_t game_time_us);

// Clears the timer outside practice; else re-arms it on a new spawn count
// and starts it on a horizontal move of more than 1 unit.
void update_run_timer(RunTimer& timer, bool active, const MoveState& state, std::uint64_t game_time_us);

// "{} fps", or with the lows "{} fps  1% {}  0.1% {}", over the history.
std::string fps_text(const FrameHistory& history, bool lows);

// "cpu {:.2} ms  gpu {:.2} ms  gpu-bound|cpu-bound", or "cpu {:.2} ms  gpu -".
std::string frame_times_line(float cpu_ms, std::optional<float> gpu_ms);

// "\nserver {}  ping {}\nprediction errors {} (last {:.2} units)".
std::string server_text(std::string_view address, std::string_view ping, std::uint32_t mispredictions,
                        float last_error);

struct OverlayFigures {
    double average_frame_ms = 0;
    float tickrate_cvar = 250;
    std::uint32_t ticks_last_second = 0;
    double tick_work_ms_avg = 0;
    double tick_work_ms_max = 0;
    Vec3 origin;
    bool noclip = false;
};

// The developer overlay's own lines, before the network text.
std::string overlay_text(const OverlayFigures& figures);

// "{}%", or "-%" without a value.
std::string accuracy_percent_text(std::optional<std::uint8_t> percent);

struct SpectateFigures {
    bool following = false;
    std::string followed_name;  // "?" when not found
    bool third_person = false;
    bool online = false;  // a connection, not a demo
};

std::string spectate_line(const SpectateFigures& figures);

// In scoreboard order: score descending, deaths ascending, client number
// ascending; muted when the lower-cased name is in the mute list.
std::vector<ScoreboardRow> sorted_score_rows(std::span<const ScoreRow> rows, std::span<const std::string> mute_list);

// What the HUD reads of the steps that produce it elsewhere in the frame.
struct HudInputs {
    MoveState viewed;  // the local player's view state, or what the camera replaced it by
    bool has_followed_record = false;
    std::optional<std::uint8_t> followed_accuracy;  // with followed_stats
    bool followed_stats = false;
    bool followed_stats_missing = false;
    std::int32_t shown_health = 0;
    std::uint32_t ticks_last_second = 0;
    double tick_work_ms_avg = 0;
    double tick_work_ms_max = 0;
    std::uint32_t hits_denied = 0;
    std::uint32_t practice_damage_baseline = 0;
};

// The inputs as the client's records hold them now.
HudInputs hud_inputs(const ClientApp& app);

// The game time of the frame: the local game's clock without a source,
// else the time since the source started.
std::uint64_t hud_game_time_us(const ClientApp& app);

// Rebuilds app.hud for this frame.
void hud_step(ClientApp& app, const HudInputs& inputs);

}  // namespace varlo
