#pragma once

// The server app's screen over the app's state: what the server screen
// needs to know of the app (its version, whether its varlo-ds is there, the
// listing, the releases, a download under way, the port setting) and the
// settings form drawn inside it. Entry points: server_screen_facts,
// server_app_screen.

#include <optional>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_app.hpp"
#include "varlo-launcher/server_process/server_screen.hpp"

namespace varlo {

ServerScreenFacts server_screen_facts(const ServerApp& app);

// One frame of the screen; the action the user asked for, if any.
std::optional<ServerAppAction> server_app_screen(ui::UiContext& context, ServerApp& app, Instant now);

}  // namespace varlo
