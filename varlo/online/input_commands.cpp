/*
 * Turns held input into one command a frame and routes it by the source of the server view: to the
 * local game, the free camera or the server, while a demo drives the input instead. The online
 * route gathers frame time across frames, so its commands can be fewer and longer than the frames.
 * After routing, the step handles local spawns and sums raw mouse motion. The wheel jump is shared
 * by the routes and lasts until a command has carried it.
 */
#include "varlo/online/input_commands.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "audio/mixer.hpp"
#include "common/numeric.hpp"
#include "game/pmove.hpp"
#include "game/prediction.hpp"
#include "game/wire.hpp"
#include "server/sim/player_commands.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/practice_bots_step.hpp"
#include "varlo/online/snapshot_intake.hpp"

namespace varlo {

namespace {

constexpr float lowest_command_rate = 10.0f;
constexpr float highest_command_rate = 1000.0f;
constexpr float default_command_rate = 250.0f;
constexpr std::int8_t full_move = 127;

// Opposite keys cancel: both held give 127 - 127 = 0, and the second alone gives -127, which still
// fits the signed byte.
std::int8_t move_byte(bool positive, bool negative) {
    return static_cast<std::int8_t>((positive ? full_move : 0) - (negative ? full_move : 0));
}

// Without a server, and before the connection is up, the command drives the
// local game's player; an empty slot 0 leaves everything still.
void local_route(ClientApp& app, std::uint32_t duration_us) {
    // The offline bots move first, towards where the player stands now.
    steer_offline_bots(app, duration_us);
    run_player_command(*app.game, 0, frame_command(app, duration_us), app.console);
    // The wheel jump is a single press, so it is cleared once the command has carried it; left
    // set, it would be pressed again in the next frame.
    app.wheel_jump = false;
}

// The camera flies through the map on its own; nothing reaches the server.
void free_fly_route(ClientApp& app, std::uint32_t duration_us) {
    SpectatorCamera& camera = app.server_view.camera;
    // While the camera follows a player there is no movement of its own to step, but the wheel
    // jump is still dropped below.
    if (!camera.follows_player && camera.free_fly) {
        UserCmd command = frame_command(app, duration_us);
        command.attack = false;
        command.attack2 = false;
        run_player_steps(*camera.free_fly, command, app.game->world, current_move_params(app));
    }
    app.wheel_jump = false;
}

// The recording plays the player: what it held and where it looked.
void playback_route(ClientApp& app) {
    const std::optional<UserCmd>& recorded = app.server_view.demo_command;
    // Before the first recorded command, the held actions and the view stay as they are.
    if (!recorded) return;
    HeldActions& held = app.held;
    // Only the sign counts: a recorded 40 and a recorded 127 both hold forward, and 0 releases
    // both directions.
    held.forward = recorded->forward > 0;
    held.back = recorded->forward < 0;
    held.moveright = recorded->side > 0;
    held.moveleft = recorded->side < 0;
    held.moveup = recorded->jump;
    held.movedown = recorded->crouch;
    held.attack = recorded->attack;
    held.attack2 = recorded->attack2;
    app.wheel_jump = recorded->jump_press;
    app.view_yaw = recorded->yaw;
    app.view_pitch = recorded->pitch;
    app.weapon_choice = recorded->weapon;
}

// What a spectator may send: never an attack, and while following a player
// no movement either.
void spectator_limits(const ServerView& view, UserCmd& command) {
    if (!view.spectating) return;
    command.attack = false;
    command.attack2 = false;
    if (!view.camera.follows_player) return;
    command.forward = 0;
    command.side = 0;
    command.jump = false;
    command.crouch = false;
}

// Frame time gathers until a command is due; the due command carries all
// of it, is predicted at once and leaves with the two sent before it.
void server_route(ClientApp& app, NetClient& client, std::uint32_t duration_us) {
    ServerView& view = app.server_view;
    const Instant now = app.frame_start;
    // The cap applies to the sum: 190'000 pending plus a frame of 20'000 gives 200'000, and the
    // other 10'000 microseconds are dropped.
    view.pending_duration_us = std::min(view.pending_duration_us + duration_us, longest_command_us);
    const double period = 1.0 / static_cast<double>(command_rate(app.console[app.cvars.cl_cmdrate].number));
    const double since_last = std::chrono::duration<double>(time_since(now, view.last_command)).count();
    // Returning here keeps the pending time for a later frame. At a rate of 250 the period is 4
    // ms, so with frames of 1 ms about every fourth frame sends a command of some 4000
    // microseconds.
    if (view.pending_duration_us == 0 || since_last < period) return;

    // The pending time is emptied as it is read, so no frame time is counted in two commands.
    UserCmd command = frame_command(app, std::exchange(view.pending_duration_us, 0));
    // The limits must come before the command is stored and predicted, so that the prediction runs
    // the same command the server receives.
    spectator_limits(view, command);
    const std::uint32_t number = view.command_counter++;
    view.recent_commands.push_back(NumberedCmd{number, command});
    while (view.recent_commands.size() > commands_per_message) view.recent_commands.erase(view.recent_commands.begin());
    predict_command(view.prediction, number, command, &app.game->world, current_move_params(app));

    InputMessage message;
    message.antilag_time = antilag_time_us(view, now, app.interpolation_delay_ms, app.console[app.cvars.cl_antilag].number);
    // Acknowledges the newest snapshot held; with none, the message keeps its default ack.
    if (!view.snapshots.empty()) message.ack = view.snapshots.back().seq;
    message.commands = view.recent_commands;
    client.send_unreliable(write_input_message(message), now);
    view.last_command = now;
    app.wheel_jump = false;
}

// The order of the tests matters. An active camera is checked before the demo, so it can fly while
// a demo is the source. With no source and a demo both ruled out, only NetClient is left in the
// variant, so the client pointer is not null when it is used.
void route_command(ClientApp& app) {
    const std::uint32_t duration_us = command_duration_us(app.frame_step);
    ServerView& view = app.server_view;
    if (!has_source(view)) return local_route(app, duration_us);
    if (view.camera.active) return free_fly_route(app, duration_us);
    if (watching_demo_source(view)) return playback_route(app);
    NetClient* client = online_client(view);
    if (client->is_connected()) return server_route(app, *client, duration_us);
    local_route(app, duration_us);
}

// A spawn of the local player turns the view to the spawn's direction,
// unless a server decides where the player looks.
void spawn_events(ClientApp& app) {
    // The events are taken before the server check, so this happens in each frame whichever source
    // is followed.
    const std::vector<GameEvent> events = take_events(*app.game);
    if (following_server(app.server_view)) return;
    for (const GameEvent& event : events) {
        const Respawn* spawn = std::get_if<Respawn>(&event);
        if (spawn == nullptr || spawn->slot != 0) continue;
        app.view_yaw = spawn->spawn.yaw;
        app.view_pitch = 0;
    }
}

void sum_raw_mouse(ClientApp& app) {
    if (app.console[app.cvars.in_debugmouse].number == 0.0f) return;
    for (const RawMouseDelta& delta : app.frame_input.raw_mouse) {
        MouseSums& sums = app.mouse_sums[delta.device];
        sums.dx += delta.dx;
        sums.dy += delta.dy;
        ++sums.packets;
    }
}

}  // namespace

// Reads the wheel jump without clearing it; the route that uses the command does that.
UserCmd frame_command(const ClientApp& app, std::uint32_t duration_us) {
    const HeldActions& held = app.held;
    return {.duration_us = duration_us,
            .yaw = app.view_yaw,
            .pitch = app.view_pitch,
            .forward = move_byte(held.forward, held.back),
            .side = move_byte(held.moveright, held.moveleft),
            .jump = held.moveup,
            .crouch = held.movedown,
            .jump_press = app.wheel_jump,
            .attack = held.attack,
            .attack2 = held.attack2,
            .weapon = app.weapon_choice};
}

std::uint32_t command_duration_us(std::chrono::nanoseconds frame_step) {
    // The cast cuts off fractions, so a step of 999 nanoseconds counts as 0. The limit is applied
    // in 64 bits before narrowing, so a very long step cannot wrap around to a short one.
    const auto whole_us = std::chrono::duration_cast<std::chrono::microseconds>(frame_step).count();
    if (whole_us <= 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(whole_us, longest_command_us));
}

float command_rate(float cl_cmdrate) {
    // std::clamp would pass a NaN through, and the period made from it would compare false with
    // any elapsed time in server_route, so the rate limit would not hold.
    if (std::isnan(cl_cmdrate)) return default_command_rate;
    return std::clamp(cl_cmdrate, lowest_command_rate, highest_command_rate);
}

// With the clock at 10 s and a delay of 20 ms, the drawn time is 9'980'000. A cl_antilag of 5
// gives 9'995'000, which is later and wins; 50 gives 9'950'000, so the drawn time is returned.
std::uint64_t antilag_time_us(const ServerView& view, Instant now, double interpolation_delay_ms, float cl_antilag) {
    const std::optional<double> current_seconds = server_time(view, now);
    if (!current_seconds) return 0;
    const double current_us = *current_seconds * 1'000'000.0;
    const double drawn_us = current_us - interpolation_delay_ms * 1000.0;
    if (view.netmode == NetMode::source || std::isnan(cl_antilag) || cl_antilag < 0) {
        // Soon after the clock starts, the delay can exceed the server time and make this
        // negative; a plain cast of a negative double to an unsigned type would be undefined.
        return saturating_cast<std::uint64_t>(drawn_us);
    }
    if (cl_antilag == 0) return saturating_cast<std::uint64_t>(current_us);
    const double limited_us = std::max(current_us - static_cast<double>(cl_antilag) * 1000.0, 0.0);
    return saturating_cast<std::uint64_t>(std::max(drawn_us, limited_us));
}

// Spawn events are read after the command has run, so a respawn it causes in the local game turns
// the view in the same frame, and the next command already uses the new direction.
void input_command_step(ClientApp& app) {
    if (app.audio_output && app.mixer) audio::set_master_volume(*app.mixer, app.console[app.cvars.s_volume].number);
    route_command(app);
    spawn_events(app);
    sum_raw_mouse(app);
}

}  // namespace varlo
