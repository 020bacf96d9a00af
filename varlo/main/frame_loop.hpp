#pragma once

// The client's frames, one pass of the loop each, until the shutdown: menu
// or game, the map list when the menu opens, the leaderboard request, the
// window's input handed over, the frame's timing, the UI step (the input
// routing around the menu frame, then the console's frame), the queued game
// commands, the local view and the renderer's frame, then the end of the
// frame (the UI's paint, post pass, capture, join-time line, hand-over
// wait, present, first show, history, the once-per-second config save and
// title, the menu's cap). The
// steps other subsystems own join here as they land. Time comes only from
// the ClientApp's clock.
// Entry points: FrameEnd, run_frame, run_frame_loop.

#include "platform/result.hpp"
#include "varlo/main/game_commands.hpp"

namespace varlo {

struct ClientApp;

enum class FrameEnd { next_frame, shut_down };

// One frame. The error is a renderer failure's text: the client then ends
// without the shutdown's saving and leaving.
Result<FrameEnd> run_frame(ClientApp& app, const GameCommandHandlers& handlers);

// Frames until one asks for the shutdown, which then runs; or a renderer
// failure's text, after which the caller releases the client without the
// shutdown.
Status run_frame_loop(ClientApp& app, const GameCommandHandlers& handlers);

}  // namespace varlo
