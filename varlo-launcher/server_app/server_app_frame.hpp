#pragma once

// One frame of the server app between the window's message pump and its
// paint, in this order: the listing's reply, the news, the download's
// result, the child's own work, serverapp.cfg written when the settings
// changed, the screen, and the one action it handed back. The loop around
// it owns the window, the renderer, the capture and the sleep; a close
// request (the close box, SIGTERM, SIGINT) ends the window before any of it.
// Entry points: server_app_frame, apply_server_app_action, handle_typed_line, no_server_download_text,
// download_announcement.

#include <string>
#include <string_view>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_app.hpp"
#include "varlo-launcher/window/window_loop.hpp"

namespace varlo {

FrameEnd server_app_frame(ui::UiContext& context, ServerApp& app, const FrameInput& input);

// The action the screen handed back: start, stop, restart (marked, then
// a stop), a download (ignored while one runs) or a typed line.
FrameEnd apply_server_app_action(ServerApp& app, const ServerAppAction& action, Instant now);

// A line typed at the prompt: to the server while one runs; else "?",
// "help", "quit", "exit" (which close the window) and "start", compared
// exactly after trimming.
FrameEnd handle_typed_line(ServerApp& app, std::string_view line, Instant now);

// The error after a download that brought no dedicated server.
std::string no_server_download_text(std::string_view version);

// "downloading {} ({} mb)...", the size in whole megabytes.
std::string download_announcement(const Release& release);

}  // namespace varlo
