/*
 * Settles the state the player looks from in this frame. A base state is taken from the prediction
 * or the local game and stepped on by the time not yet run, the spectator camera may replace it,
 * and the result is compared with the previous frame to smooth steps up. The stepping is done on a
 * copy, so the prediction and the local game keep their own states. local_view_step also stores
 * the frame's rules, gun settings and lightning model, which the beams read, so it has to run
 * before them.
 */
#include "varlo/view/local_view.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/text.hpp"
#include "game/move_params.hpp"
#include "game/pmove.hpp"
#include "platform/fatal.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/view/model_reports.hpp"
#include "varlo/online/snapshot_intake.hpp"
#include "varlo/interpolation/other_players.hpp"

namespace varlo {

namespace {

// Serves twice: as the highest rise that still counts as a step, and as the cap on the summed
// drop.
constexpr float step_smoothing_limit = 32.0f;
constexpr double step_smoothing_seconds = 0.2;

// A playback counts as a server without a further check, while an online client counts only once
// it is connected.
bool following_server(ClientApp& app) {
    if (std::holds_alternative<Playback>(app.server_view.source)) return true;
    const NetClient* client = online_client(app.server_view);
    return client != nullptr && client->is_connected();
}

// The command the view is stepped with: the current angles and held keys.
UserCmd view_command(const ClientApp& app, const UserCmd& frame_command) {
    UserCmd command = frame_command;
    command.yaw = app.view_yaw;
    command.pitch = app.view_pitch;
    return command;
}

}  // namespace

// The local game must exist in both cases, as its world is what the steps run against. While a
// server is followed but no prediction exists yet, the local game's player is used.
MoveState setup_local_player(ClientApp& app, const UserCmd& command) {
    const World& world = app.game->world;
    if (following_server(app) && app.server_view.prediction.state) {
        // Stepped as the prediction is: by the server's movement numbers.
        const MoveParams params = current_move_params(app);
        MoveState view = *app.server_view.prediction.state;
        // The jump bookkeeping and the whole steps of the unsent time, as a
        // sent command would run them; then the rest as one partial step.
        UserCmd stepped = view_command(app, command);
        stepped.duration_us = app.server_view.pending_duration_us;
        // Uses up the whole steps and leaves the remainder in step_time_us, which the partial step
        // below takes in seconds: 4000 becomes 0.004.
        run_player_steps(view, stepped, world, params);
        if (view.step_time_us > 0) {
            pmove_step(view, stepped, world, params, static_cast<float>(view.step_time_us) / 1e6f);
            view.step_time_us = 0;
        }
        return view;
    }
    const MoveParams params = move_params_from_cvars(app.game_cvars.move, app.console);
    const Player* local = player(*app.game, 0);
    if (local == nullptr) fatal("the local game has no player in slot 0");
    MoveState view = local->move;
    if (view.step_time_us != 0) {
        // The player's last command is repeated for the unstepped time, so `command` has no part
        // in the local game's view.
        pmove_step(view, local->last_cmd, world, params, static_cast<float>(view.step_time_us) / 1e6f);
        view.step_time_us = 0;
    }
    return view;
}

MoveState spectator_override(const ServerView& server_view, MoveState view) {
    if (server_view.followed_record) return followed_view(*server_view.followed_record);
    const SpectatorCamera& camera = server_view.camera;
    // A source is required too, so a camera still marked active has no say once there is none.
    if (has_source(server_view) && camera.active && !camera.follows_player && camera.free_fly) {
        return *camera.free_fly;
    }
    return view;
}

void update_step_smoothing(StepSmoothing& smoothing, const MoveState& view, Instant now, bool first_frame) {
    if (!first_frame) {
        const float rise = view.origin.z - smoothing.previous_z;
        // ms_since_step falls only when a new step has restarted it, so a value below the previous
        // one marks a step since the last frame. The rise check leaves out moves down and jumps in
        // height over 32, which the eye follows at once.
        const bool stepped_up = view.ms_since_step < smoothing.previous_ms_since_step_up && !view.locked &&
                                rise > 0.0f && rise <= step_smoothing_limit;
        if (stepped_up) {
            // Has to be read before last_step_up is overwritten. With an offset of 20 and 0.1 s
            // gone, 10 is left; a new rise of 16 makes the offset 26, and a rise of 30 is held to
            // 32.
            const float left = smoothing.last_step_up ? step_eye_drop(smoothing, now) : 0.0f;
            smoothing.offset = std::min(rise + left, step_smoothing_limit);
            smoothing.last_step_up = now;
        }
    }
    if (view.locked) smoothing.last_step_up.reset();
    // Refreshed on each call, the first frame included, so the next comparison spans one frame.
    smoothing.previous_z = view.origin.z;
    smoothing.previous_ms_since_step_up = view.ms_since_step;
}

float step_eye_drop(const StepSmoothing& smoothing, Instant now) {
    if (!smoothing.last_step_up) return 0.0f;
    const double t = seconds_between(*smoothing.last_step_up, now);
    // Fades in a straight line: an offset of 16 gives 12 after 0.05 s. The max keeps the eye from
    // being raised once 0.2 s have passed.
    return smoothing.offset * static_cast<float>(std::max(0.0, 1.0 - t / step_smoothing_seconds));
}

void open_renderer_frame(ClientApp& app) {
    app.game_view = (app.local_game_running || has_source(app.server_view)) && !app.connect_started;
    app.renderer->begin_frame(app.game_view ? game_clear_colour : menu_clear_colour);
}

void update_lightning_model(ClientApp& app) {
    std::string model(trim_white_space(app.console[app.cvars.cg_lgmodel].value));
    // Only the model has a fallback name; an empty flash is passed on as it is. Trimming comes
    // before the comparison, so added outer blanks don't cause a reload.
    if (model.empty()) model = "lightning";
    std::string flash(trim_white_space(app.console[app.cvars.cg_lgflash].value));
    std::pair<std::string, std::string> wanted{model, flash};
    if (wanted == app.lightning_model_pair) return;
    // Remembered first: a name that fails is tried again only when a cvar
    // changes, not every frame.
    app.lightning_model_pair = wanted;
    app.lightning_model = change_lightning_gun(model, flash, renderer_textures(*app.renderer), app.game_files,
                                               console_lines_of(app.console));
}

void local_view_step(ClientApp& app, const UserCmd& command) {
    app.local_view = spectator_override(app.server_view, setup_local_player(app, command));
    // Until the window is shown, each frame counts as the first, so no step is smoothed before
    // then.
    update_step_smoothing(app.step_smoothing, app.local_view, app.frame_start, !app.window_shown);
    open_renderer_frame(app);
    app.frame_rules = game_rules_from_cvars(app.game_cvars.rules, app.console);
    // The order is fixed: own_beam_start reads indices 1 to 3 as the gun's position.
    app.gun_settings = {app.console[app.cvars.cg_muzzleflash].number, app.console[app.cvars.cg_gunx].number,
                        app.console[app.cvars.cg_guny].number, app.console[app.cvars.cg_gunz].number};
    update_lightning_model(app);
}

}  // namespace varlo
