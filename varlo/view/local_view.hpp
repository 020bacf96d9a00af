#pragma once

// Where the local player is drawn and looked from in this frame: the view
// state (the prediction stepped on by the time not sent yet, or the local
// game's player 0 stepped on by its unstepped time), the eye's smoothing
// after a step up, the opening of the renderer's frame in the game's or the
// menu's colour, the frame's rules and gun settings, and the lightning gun's
// model kept in step with cg_lgmodel and cg_lgflash.
// Entry points: setup_local_player, update_step_smoothing, step_eye_drop,
// open_renderer_frame, update_lightning_model, local_view_step.

#include <array>

#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"

namespace varlo {

struct ClientApp;
struct StepSmoothing;
struct ServerView;

inline constexpr std::array<float, 4> game_clear_colour{0.1f, 0.12f, 0.16f, 1.0f};
inline constexpr std::array<float, 4> menu_clear_colour{0.0f, 0.0f, 0.0f, 1.0f};

// The local view state of the frame, for the frame command `command` (its
// duration unused).
MoveState setup_local_player(ClientApp& app, const UserCmd& command);

// The view state after the spectator camera's say: the followed player's
// record when this frame has one, else the free-fly camera's state when the
// camera is active, follows nobody and has one; else `view` unchanged.
MoveState spectator_override(const ServerView& server_view, MoveState view);

// Notes a step up of the view state since the previous frame: the eye then
// drops by the rise plus what is left of an earlier drop, at most 32.
// `first_frame`: only the reference values are taken.
void update_step_smoothing(StepSmoothing& smoothing, const MoveState& view, Instant now, bool first_frame);

// What the camera lowers the eye by now: offset x max(0, 1 - t / 0.2 s).
float step_eye_drop(const StepSmoothing& smoothing, Instant now);

// begin_frame in the game's colour when a game is shown and no connection
// is being made, else black; records which.
void open_renderer_frame(ClientApp& app);

// Reloads the lightning gun when its two cvars name another model or flash.
void update_lightning_model(ClientApp& app);

// The whole step for the frame: view state and its overrides, smoothing,
// the renderer's frame, the rules, the gun settings, the gun's model.
void local_view_step(ClientApp& app, const UserCmd& command);

}  // namespace varlo
