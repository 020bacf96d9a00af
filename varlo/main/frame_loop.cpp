#include "varlo/main/frame_loop.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "common/config_files.hpp"
#include "common/map_list.hpp"
#include "common/output.hpp"
#include "varlo/main/camera_view.hpp"
#include "varlo/main/capture_step.hpp"
#include "varlo/main/client_app.hpp"
#include "varlo/main/demo_commands.hpp"
#include "varlo/main/display_step.hpp"
#include "varlo/main/feedback_sounds.hpp"
#include "varlo/main/input_commands.hpp"
#include "varlo/main/local_ticks.hpp"
#include "varlo/main/local_view.hpp"
#include "varlo/main/hud_step.hpp"
#include "varlo/main/lightning_beams.hpp"
#include "varlo/main/map_surfaces_step.hpp"
#include "varlo/main/practice_bots_step.hpp"
#include "varlo/main/menu_step.hpp"
#include "varlo/main/net_statistics.hpp"
#include "varlo/main/other_players.hpp"
#include "varlo/main/player_models_step.hpp"
#include "varlo/main/preview_step.hpp"
#include "varlo/main/scene_building.hpp"
#include "varlo/main/strafe_ring.hpp"
#include "varlo/main/server_messages.hpp"
#include "varlo/main/shutdown.hpp"
#include "varlo/main/snapshot_intake.hpp"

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
    app.browser.game_menu_shown = app.game_menu_shown;
    if (app.replays_mode) return;
    if (app.game_menu_shown_before && !app.game_menu_shown) app.browser.window_open = false;
    if (!app.game_menu_shown_before && app.game_menu_shown) {
        app.known_maps = {"square"};
        for (std::string& name : list_maps(app.game_files)) app.known_maps.push_back(std::move(name));
        app.menu_backend = app.console[app.cvars.cl_backend].value;
        app.leaderboard_wanted = true;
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
    app.frame_step = frame_step(app.frame_dt, offline_practice(app), app.console[app.cvars.timescale].number);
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
    if (text != app.saved_config_text) {
        if (Status written = write_config_file(app.console, "config", text); written) {
            app.saved_config_text = text;
        } else {
            console_print(app.console, fmt::format("can't save config.cfg: {}", written.error()));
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
    if (app.post_glow) {
        if (Status drawn = app.renderer->draw_post(); !drawn) return failure(drawn.error());
    }
    if (app.capture_request) capture_step(app);
    join_time(app);
    if (!handover_wait(app)) return FrameEnd::shut_down;
    app.cpu_ms = milliseconds(since(app.frame_start, app.clock->now()));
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

}  // namespace

Result<FrameEnd> run_frame(ClientApp& app, const GameCommandHandlers& handlers) {
    menu_or_game(app);
    display_step(app);
    leaderboard_request(app);
    Result<bool> input = take_window_input(app);
    if (!input) return failure(input.error());
    if (!*input) return FrameEnd::shut_down;
    run_due_ticks(app, app.frame_step);
    after_ticks(app);
    server_input_step(app);
    interpolation_delay_step(app);
    network_statistics(app);
    hud_step(app, hud_inputs(app));
    strafe_ring_step(app, app.local_view);
    ui_step(app);
    if (run_game_commands(app, handlers) == CommandStepEnd::quit) return FrameEnd::shut_down;
    recording_step(app);
    if (app.renderer_failure) return failure(*app.renderer_failure);
    online_bots_step(app, frame_command(app, 0));
    input_command_step(app);
    local_view_step(app, frame_command(app, 0));
    other_players_step(app);
    player_models_step(app);
    feedback_sounds_step(app);
    map_surfaces_step(app);
    camera_view_step(app);
    lightning_beams_step(app);
    if (Status drawn = scene_building_step(app); !drawn) return failure(drawn.error());
    update_library_preview(app);
    return end_of_frame(app);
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
