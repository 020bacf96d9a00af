#pragma once

// One frame of the server app between the window's message pump and its
// paint, in this order: the listing's reply, the news, the download's
// result, the child's own work, serverapp.cfg written when the settings
// changed, the screen, and the one action it handed back. The loop around
// it owns the window, the renderer, the capture and the sleep.
// Entry points: ServerAppFrame, run_server_app_frame, handle_typed_line,
// no_server_download_text, download_announcement.

#include <string>
#include <string_view>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_app.hpp"

namespace varlo {

struct ServerAppFrame {
    bool leave = false;  // "quit" or "exit" typed while no server runs
};

ServerAppFrame run_server_app_frame(ServerApp& app, ui::UiContext& context, Instant now);

// A line typed at the prompt: to the server while one runs; else "?",
// "help", "quit", "exit" and "start", compared exactly after trimming.
ServerAppFrame handle_typed_line(ServerApp& app, std::string_view line, Instant now);

// The error after a download that brought no dedicated server.
std::string no_server_download_text(std::string_view version);

// "downloading {} ({} mb)...", the size rounded to whole megabytes.
std::string download_announcement(const Release& release);

}  // namespace varlo
