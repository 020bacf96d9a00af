#pragma once

// The client's frames, one pass of the loop each, until the shutdown. A
// frame is a table of named steps run in order; frame_loop.cpp gives the
// reasons for the order. Each step and the folder under varlo/ that holds
// it:
//   menu or game          main (here)
//   display mode          view/display_step
//   leaderboard request   main (here)
//   window input          main (here), the frame's timing main/app/frame_timing
//   local game ticks      local_game/local_ticks
//   after the ticks       main (here)
//   server input          online/server_messages
//   network statistics    online/net_statistics
//   interpolation delay   interpolation/interpolation_ring
//   view state            view/local_view
//   hud                   hud/hud_step
//   strafe ring           strafe_ring
//   ui                    ui_step/menu_step (input routing, menu frame, console)
//   game commands         main/app/game_commands, handlers in commands,
//                         online and local_game
//   recording             commands/demo_commands
//   renderer state        main (here)
//   practice bots         online/practice_bots_step
//   input command         online/input_commands
//   local view            view/local_view
//   other players         interpolation/other_players
//   player models         view/player_models_step
//   feedback sounds       hud/feedback_sounds
//   map surfaces          view/map_surfaces_step
//   camera                view/camera_view
//   lightning beams       view/lightning_beams
//   scene                 view/scene_building
//   library preview       view/preview_step
//   end of frame          main (here): the UI's paint, post pass, the layer
//                         over it, capture (main/capture_step), join-time
//                         line, hand-over wait, present, first show,
//                         history, the once-per-second config save and
//                         title, the menu's cap
// Every step runs on the ClientApp record (main/app/client_app.hpp), which
// holds the records of the steps that keep one in the records/ part of their
// folders; time comes only from its clock.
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
