/*
 * Builds a view from the eye outwards: the smoothed eye point, the camera point derived from it,
 * then the projection through that camera. camera_view_step feeds it the app's angles and cvars
 * and stores the result for scene and HUD. A game must be loaded, as app.game is dereferenced
 * directly.
 */
#include "varlo/view/camera_view.hpp"

#include "varlo/camera/view_camera.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/view/local_view.hpp"

namespace varlo {

ViewCamera view_camera(const World& world, const MoveState& view, const StepSmoothing& smoothing, Instant now,
                       const CameraInput& input) {
    ViewCamera out;
    out.eye = view_eye_point(view, step_eye_drop(smoothing, now));
    out.camera = third_person_camera(world, out.eye, input.yaw, input.pitch, input.third_person);
    // Projects from the camera point and not the eye; the two can differ in third person.
    out.view_proj = view_projection(out.camera, input.yaw, input.pitch, input.fov, input.aspect);
    return out;
}

void camera_view_step(ClientApp& app) {
    const CameraInput input{app.view_yaw, app.view_pitch, app.viewed_players.third_person_view,
                            app.console[app.cvars.cg_fov].number, app.viewed_players.aspect};
    app.cameras.scene = view_camera(app.game->world, app.local_view, app.step_smoothing, app.frame_start, input);
    app.cameras.hud = app.cameras.scene;
    app.cameras.dpi_scale = app.window->dpi_scale();
}

}  // namespace varlo
