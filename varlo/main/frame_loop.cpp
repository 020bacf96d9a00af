#include "varlo/main/frame_loop.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/map_list.hpp"
#include "common/output.hpp"
#include "varlo/view/camera_view.hpp"
#include "varlo/main/capture_step.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/commands/demo_commands.hpp"
#include "varlo/view/display_step.hpp"
#include "varlo/hud/feedback_sounds.hpp"
#include "varlo/online/input_commands.hpp"
#include "varlo/local_game/local_ticks.hpp"
#include "varlo/view/local_view.hpp"
#include "varlo/hud/hud_step.hpp"
#include "varlo/view/lightning_beams.hpp"
#include "varlo/view/map_surfaces_step.hpp"
#include "varlo/online/practice_bots_step.hpp"
#include "varlo/ui_step/menu_step.hpp"
#include "varlo/online/net_statistics.hpp"
#include "varlo/interpolation/interpolation_ring.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/view/player_models_step.hpp"
#include "varlo/view/preview_step.hpp"
#include "varlo/view/scene_building.hpp"
#include "varlo/strafe_ring/strafe_ring.hpp"
#include "varlo/online/server_messages.hpp"
#include "varlo/main/shutdown.hpp"
#include "varlo/online/snapshot_intake.hpp"

namespace varlo {

namespace {

using std::chrono::nanoseconds;

constexpr std::chrono::seconds handover_fallback{30};

nanoseconds since(Instant earlier, Instant later) { return later < earlier ? nanoseconds{0} : later - earlier; }

float milliseconds(nanoseconds length) { return static_cast<float>(static_cast<double>(length.count()) / 1e6); }

bool offline_practice(const ClientApp& app) {
    return !has_source(app.server_view) && app.local_game_running && app.game->preset.practice;
}

void menu_or_game(ClientApp& app) {
    app.game_menu_shown = !app.local_game_running && !has_source(app.server_view) && !app.connect_started;
    app.browser.in_main_menu = app.game_menu_shown;
    if (app.replays_mode) return;
    // The menu's own windows go with it: a game started from its servers or
    // replays tab must not open under a window that keeps its input.
    if (app.game_menu_shown_before && !app.game_menu_shown) {
        app.browser.window_open = false;
        app.replay_viewer.open = false;
        app.replay_viewer.show_list = false;
    }
    if (!app.game_menu_shown_before && app.game_menu_shown) {
        app.known_maps = {"square"};
        for (std::string& name : list_maps(app.game_files)) app.known_maps.push_back(std::move(name));
        // No leaderboard request here: it goes out on sign-in, on sign-out
        // and when the menu wants it, not at every opening (a player going
        // in and out of games would ask the backend each time for the same
        // rows).
        app.menu_backend = app.console[app.cvars.cl_backend].value;
    }
}

void leaderboard_request(ClientApp& app) {
    if (!app.leaderboard_wanted) return;
    app.leaderboard_wanted = false;
    send_account_request(app.account.requests, AccountRequest(AccountRequest::Leaderboard{"lgduel", 20, false}),
                         app.console[app.cvars.cl_backend].value);
}

// The window's input handed over, its quit, size and focus, then the
// frame's timing. False when the window asked to quit.
Result<bool> take_window_input(ClientApp& app) {
    app.frame_input = app.window->pump_messages();
    if (app.frame_input.quit) return false;
    if (app.frame_input.resized) {
        const auto [width, height] = *app.frame_input.resized;
        if (Status resized = app.renderer->resize(width, height); !resized) return failure(resized.error());
    }
    if (app.frame_input.focus) app.window_focused = *app.frame_input.focus;
    app.frame_start = app.clock->now();
    app.gone_bodies.clear();
    app.frame_dt = since(app.previous_frame_start, app.frame_start);
    app.frame_step = frame_step(app.frame_dt, offline_practice(app), cvar_number_or_nan(app.console, app.cvars.timescale));
    return true;
}

void after_ticks(ClientApp& app) {
    app.post_glow = !app.replays_mode && app.game_menu_shown && app.console[app.cvars.cl_menuglow].number != 0.0f;
    if (app.launch.menu_requested) {
        const NetClient* client = online_client(app.server_view);
        if (client != nullptr && std::holds_alternative<NetFailed>(client->state())) app.server_view.source = {};
    }
}

void join_time(ClientApp& app) {
    if (!app.connect_started) return;
    if (!has_source(app.server_view)) {
        if (!app.awaiting_join_ticket) {
            app.connect_started.reset();
            app.console_keys.open = true;
        }
        return;
    }
    if (app.server_view.first_snapshot_seen) {
        const double seconds = std::chrono::duration<double>(since(*app.connect_started, app.clock->now())).count();
        console_print(app.console, fmt::format("in the game after {:.2f} s", static_cast<float>(seconds)));
        app.connect_started.reset();
        return;
    }
    const NetClient* client = online_client(app.server_view);
    if (!app.awaiting_join_ticket && client != nullptr && std::holds_alternative<NetFailed>(client->state())) {
        app.connect_started.reset();
        app.console_keys.open = true;
    }
}

// False when the other version took over: the client shuts down.
bool handover_wait(ClientApp& app) {
    if (!app.handed_over) return true;
    HandedOverProcess& handed = *app.handed_over;
    if (app.window->process_has_visible_window(handed.process.pid()) ||
        since(handed.started, app.clock->now()) > handover_fallback) {
        return false;
    }
    Result<std::optional<int>> ended = handed.process.poll_exit();
    if (ended && *ended) {
        console_print(app.console, handover_closed_line(static_cast<std::uint32_t>(**ended)));
        app.handed_over.reset();
    }
    return true;
}

void once_per_second(ClientApp& app) {
    const Instant now = app.clock->now();
    if (since(app.second_mark, now) < std::chrono::seconds(1)) return;
    const std::string text = config_text_now(app);
    if (text != app.saved_config_text && !app.config_save_blocked) {
        if (Status written = write_config_file(app.console, "config", text); written) {
            app.saved_config_text = text;
            app.config_save_error.reset();
        } else if (app.config_save_error != written.error()) {
            console_print(app.console, fmt::format("can't save config.cfg: {}", written.error()));
            app.config_save_error = written.error();
        }
    }
    app.window->set_title(app.game_menu_shown ? app.window_title
                                              : fmt::format("varlo - {} fps", app.frames_this_second));
    for (const auto& [device, sums] : app.mouse_sums) {
        console_print(app.console, fmt::format("mouse device {:#x}: dx {} dy {} ({} packets)", device, sums.dx, sums.dy,
                                               sums.packets));
    }
    app.mouse_sums.clear();
    app.frames_this_second = 0;
    app.second_mark = app.clock->now();
}

Result<FrameEnd> end_of_frame(ClientApp& app) {
    UiPaintJob& paint = app.ui_paint;
    if (Status painted = app.renderer->paint_ui(paint.primitives, paint.textures, paint.pixels_per_point); !painted) {
        return failure(painted.error());
    }
    for (const std::string& line : paint.textures.dropped) console_print_str(app.console, line);
    paint.textures.dropped.clear();
    if (app.post_glow) {
        if (Status drawn = app.renderer->draw_post(); !drawn) return failure(drawn.error());
    }
    // Warnings in black on white, over the glow so that it cannot wash them.
    if (!paint.unglowed_primitives.empty()) {
        UiTextureChanges none;
        if (Status painted = app.renderer->paint_ui(paint.unglowed_primitives, none, paint.pixels_per_point); !painted) {
            return failure(painted.error());
        }
    }
    if (app.capture_request) capture_step(app);
    join_time(app);
    if (!handover_wait(app)) return FrameEnd::shut_down;
    // The wait for the previous frame's GPU work is not the CPU's.
    app.cpu_ms = std::max(0.0f, milliseconds(since(app.frame_start, app.clock->now())) - app.renderer->gpu_wait_ms());
    if (Status presented = app.renderer->end_frame(); !presented) return failure(presented.error());
    if (!app.window_shown) app.window->show_and_raise();
    app.window_shown = true;
    app.frame_history.push(app.frame_dt);
    ++app.frame_number;
    ++app.frames_this_second;
    once_per_second(app);
    if (app.game_menu_shown) app.clock->sleep_for(menu_cap_sleep(since(app.frame_start, app.clock->now())));
    app.previous_frame_start = app.frame_start;
    app.game_menu_shown_before = app.game_menu_shown;
    app.input_active_before = app.input_active;
    return FrameEnd::next_frame;
}

void run_due_ticks_of_the_frame(ClientApp& app) { run_due_ticks(app, app.frame_step); }

// ---- the steps of a frame, in the table below ----

using StepEnd = Result<FrameStepEnd>;

constexpr FrameStepEnd go_on = FrameStepEnd::go_on;

StepEnd window_input_step(ClientApp& app, const GameCommandHandlers&) {
    Result<bool> input = take_window_input(app);
    if (!input) return failure(input.error());
    return *input ? go_on : FrameStepEnd::shut_down;
}

// This frame's view state before anything shows it: the HUD, its hit
// feedback and the strafe ring read where the player is now, not where the
// previous frame left him. The frame command steps it on again later.
void view_state_step(ClientApp& app) {
    app.local_view = spectator_override(app.server_view, setup_local_player(app, frame_command(app, 0)));
}

StepEnd game_commands_step(ClientApp& app, const GameCommandHandlers& handlers) {
    if (run_game_commands(app, handlers) == CommandStepEnd::quit) return FrameStepEnd::shut_down;
    return go_on;
}

StepEnd renderer_state_step(ClientApp& app, const GameCommandHandlers&) {
    if (app.renderer_failure) return failure(*app.renderer_failure);
    return go_on;
}

StepEnd scene_step(ClientApp& app, const GameCommandHandlers&) {
    if (Status drawn = scene_building_step(app, scene_step_inputs(app)); !drawn) return failure(drawn.error());
    return go_on;
}

StepEnd end_of_frame_step(ClientApp& app, const GameCommandHandlers&) {
    Result<FrameEnd> end = end_of_frame(app);
    if (!end) return failure(end.error());
    return *end == FrameEnd::shut_down ? FrameStepEnd::shut_down : go_on;
}

// A step that always lets the frame go on.
template <void (*step)(ClientApp&)>
StepEnd plain(ClientApp& app, const GameCommandHandlers&) {
    step(app);
    return go_on;
}

void hud_of_the_frame(ClientApp& app) { hud_step(app, hud_inputs(app)); }
void strafe_ring_of_the_frame(ClientApp& app) { strafe_ring_step(app.hud, strafe_ring_inputs(app, app.local_view)); }
void practice_bots_of_the_frame(ClientApp& app) { online_bots_step(app, frame_command(app, 0)); }
void local_view_of_the_frame(ClientApp& app) { local_view_step(app, frame_command(app, 0)); }
void lightning_beams_of_the_frame(ClientApp& app) {
    lightning_beams_step(lightning_beam_inputs(app), app.beams, app.last_denied_hit, app.frame_models.dynamic_triangles);
}
void feedback_sounds_of_the_frame(ClientApp& app) { feedback_sounds_step(app, feedback_sound_inputs(app)); }

// The frame, step by step. Where the order departs from the plain reading
// "server input, then everything the player sees, then the commands", it
// gives the player a newer picture or a line in the right frame:
// - the network text is made before this frame's interpolation delay,
//   which it reports as of the frame before;
// - the HUD, its hit feedback and the strafe ring come before the key
//   routing and the menu frame that draws them, on this frame's view state;
// - the recording's frame work (the replay window, the end of a recording
//   without a connection) runs after the game commands, so that leaving a
//   server saves its demo in the same frame;
// - the other players, their models and the feedback sounds come after the
//   frame's input command and prediction: the own model, the listener and
//   the hit sounds follow the view this frame is drawn from;
// - the lightning beams and sparks are built before the scene, which draws
//   them in this frame rather than the next.
constexpr std::array<FrameStep, 28> frame_steps{{
    {"menu or game", plain<menu_or_game>},
    {"display mode", plain<display_step>},
    {"leaderboard request", plain<leaderboard_request>},
    {"window input", window_input_step},
    {"local game ticks", plain<run_due_ticks_of_the_frame>},
    {"after the ticks", plain<after_ticks>},
    {"server input", plain<server_input_step>},
    {"network statistics", plain<network_statistics>},
    {"interpolation delay", plain<interpolation_delay_step>},
    {"view state", plain<view_state_step>},
    {"hud", plain<hud_of_the_frame>},
    {"strafe ring", plain<strafe_ring_of_the_frame>},
    {"ui", plain<ui_step>},
    {"game commands", game_commands_step},
    {"recording", plain<recording_step>},
    {"renderer state", renderer_state_step},
    {"practice bots", plain<practice_bots_of_the_frame>},
    {"input command", plain<input_command_step>},
    {"local view", plain<local_view_of_the_frame>},
    {"other players", plain<other_players_step>},
    {"player models", plain<player_models_step>},
    {"feedback sounds", plain<feedback_sounds_of_the_frame>},
    {"map surfaces", plain<map_surfaces_step>},
    {"camera", plain<camera_view_step>},
    {"lightning beams", plain<lightning_beams_of_the_frame>},
    {"scene", scene_step},
    {"library preview", plain<update_library_preview>},
    {"end of frame", end_of_frame_step},
}};

}  // namespace

std::vector<std::string_view> frame_step_names() {
    std::vector<std::string_view> names;
    for (const FrameStep& step : frame_steps) names.push_back(step.name);
    return names;
}

Result<FrameEnd> run_frame(ClientApp& app, const GameCommandHandlers& handlers) {
    for (const FrameStep& step : frame_steps) {
        StepEnd end = step.run(app, handlers);
        if (!end) return failure(end.error());
        if (*end == FrameStepEnd::shut_down) return FrameEnd::shut_down;
    }
    return FrameEnd::next_frame;
}

Status run_frame_loop(ClientApp& app, const GameCommandHandlers& handlers) {
    for (;;) {
        Result<FrameEnd> frame = run_frame(app, handlers);
        if (!frame) return failure(frame.error());
        if (*frame == FrameEnd::shut_down) {
            shut_down(app);
            return {};
        }
    }
}

}  // namespace varlo
