#pragma once

// The frame's eye, camera point and view-projection, from the viewed
// movement state, the view angles, the step smoothing, the third-person
// decision and cg_fov; and the window's DPI scale for the HUD's labels.
// Its records are ViewCamera and CameraViews (records/view_records.hpp).
// Entry points: CameraInput, view_camera, camera_view_step.

#include "game/move_records.hpp"
#include "platform/instant.hpp"
#include "varlo/view/records/view_records.hpp"
#include "world/vec.hpp"
#include "world/world.hpp"

namespace varlo {

struct ClientApp;
struct StepSmoothing;

struct CameraInput {
    float yaw = 0, pitch = 0;
    bool third_person = false;
    float fov = 90;  // cg_fov
    float aspect = 1;
};

// One view: the eye of `view` lowered by the step smoothing at `now`, the
// camera point, the projection.
ViewCamera view_camera(const World& world, const MoveState& view, const StepSmoothing& smoothing, Instant now,
                       const CameraInput& input);

// Both views of the frame from app.local_view (the HUD's and the scene's
// coincide until the frame's command moves the viewed state between
// them), and the DPI scale.
void camera_view_step(ClientApp& app);

}  // namespace varlo
