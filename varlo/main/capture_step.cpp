/*
 * Takes one requested capture: the request is consumed, its name checked, the frame's figures
 * gathered into a flat record, the picture read from the renderer, and both handed to the writer,
 * whose outcome becomes a console line.
 */
#include "varlo/main/capture_step.hpp"

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "common/data_folder.hpp"
#include "common/output.hpp"
#include "server/sim/tick_rate.hpp"
#include "varlo/capture/capture_files.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

CaptureStats frame_capture_stats(const ClientApp& app) {
    CaptureStats stats;
    stats.frame = app.frame_number;
    const FrameMs frame_ms = average_frame_ms(app.frame_history);
    stats.frame_ms_avg = frame_ms.mean;
    stats.frame_ms_max = frame_ms.largest;
    stats.cpu_ms = app.cpu_ms;
    stats.gpu_ms = app.renderer->gpu_ms();
    std::tie(stats.width, stats.height) = app.renderer->size();
    // SDL sizes the window in physical pixels and the UI draws at one point
    // per pixel.
    stats.ui_scale = app.ui_paint.pixels_per_point;
    stats.console_open = app.console_keys.open;
    stats.sv_tickrate = tick_rate(cvar_number_or_nan(app.console, app.game_cvars.tickrate));
    stats.server_tick = app.game->tick_count;
    stats.ticks_last_second = app.local_ticks.stats.ticks_last_second;
    stats.tick_work_ms_avg = app.local_ticks.stats.work_avg_ms;
    stats.map = app.game->world.name;
    stats.position = {app.local_view.origin.x, app.local_view.origin.y, app.local_view.origin.z};
    stats.velocity = {app.local_view.velocity.x, app.local_view.velocity.y, app.local_view.velocity.z};
    stats.on_ground = app.local_view.on_ground;
    stats.crouched = app.local_view.crouched;
    stats.view_yaw = app.view_yaw;
    stats.view_pitch = app.view_pitch;
    // Without a source the error count and the player list keep the record's initial values.
    if (has_source(app.server_view)) {
        stats.prediction_errors = app.server_view.prediction.mispredictions;
        for (const EntityState& player : app.viewed_players.other_players) {
            stats.other_players.push_back({player.slot, {player.origin.x, player.origin.y, player.origin.z}});
        }
    }
    return stats;
}

void capture_step(ClientApp& app) {
    // The caller must have seen a request, as the optional is read unchecked. Moving the name out
    // leaves the optional engaged, so the reset is what keeps the next frame from capturing again,
    // and it comes first so that a refused name is cleared too.
    const std::string name = std::move(*app.capture_request);
    app.capture_request.reset();
    if (!is_plain_file_name(name)) {
        console_print(app.console, fmt::format("capture failed: {} isn't a plain file name", name));
        return;
    }
    const std::string stats = capture_stats_text(frame_capture_stats(app));
    // The text above is finished first, so its timings leave out the read-back. A failed read-back
    // is passed on as it is, for the writer to deal with.
    const Result<CapturedFrame> frame = app.renderer->capture_frame();
    console_print(app.console, capture_report(write_capture(data_folder(), name, frame, stats)));
}

}  // namespace varlo
