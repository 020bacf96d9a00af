#pragma once

// The client's frames, one pass of the loop each, until the shutdown. A
// frame is a table of named steps run in order (frame_loop.cpp gives the
// order and why it is so): menu or game, the window's input and the frame's
// timing, the local game's ticks, the server's input, this frame's view
// state, the HUD, the UI step (the input routing around the menu frame,
// then the console's frame), the queued game commands, the input command
// and the local view with the renderer's frame, the players, sounds, camera
// and scene, then the end of the frame (the UI's paint, post pass, the
// layer over it, capture, join-time line, hand-over wait, present, first
// show, history, the once-per-second config save and title, the menu's
// cap). Time comes only from the ClientApp's clock.
// Entry points: FrameEnd, FrameStep, frame_step_names, run_frame,
// run_frame_loop.

#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "varlo/main/app/game_commands.hpp"

namespace varlo {

struct ClientApp;

enum class FrameEnd { next_frame, shut_down };

// How one step of the frame ends: the frame goes on, or the client shuts
// down; a failure is a renderer's text.
enum class FrameStepEnd { go_on, shut_down };

struct FrameStep {
    std::string_view name;
    Result<FrameStepEnd> (*run)(ClientApp& app, const GameCommandHandlers& handlers);
};

// The names of the frame's steps in the order run_frame runs them.
std::vector<std::string_view> frame_step_names();

// One frame. The error is a renderer failure's text: the client then ends
// without the shutdown's saving and leaving.
Result<FrameEnd> run_frame(ClientApp& app, const GameCommandHandlers& handlers);

// Frames until one asks for the shutdown, which then runs; or a renderer
// failure's text, after which the caller releases the client without the
// shutdown.
Status run_frame_loop(ClientApp& app, const GameCommandHandlers& handlers);

}  // namespace varlo
