#pragma once

// What the server app draws each frame while no server screen of its own
// is built: the title row with the server's state, the message line and the
// "server>" prompt at the bottom, and in the middle "reading the server's
// settings...", "can't read the server's settings: {}", or the settings
// form in a vertical scroll area. Entry points: server_app_screen,
// server_state_text, server_app_help, server_app_title.

#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "platform/instant.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/server_app/server_app.hpp"

namespace varlo {

inline constexpr std::string_view server_app_help =
    "commands: start · help · quit. while the server runs, what you type goes to its console (status, kick "
    "<client>, say <text>, map <name>, any setting; quit stops it)";

// "varlo server · version {}", or "varlo server · no version installed".
std::string server_app_title(const ServerApp& app);

// "stopped", "stopping...", or "running · udp port {} · {} player(s)".
std::string server_state_text(const ServerApp& app);

// The prompt's field, which keeps the keyboard focus while no other field
// has it.
ImGuiID server_prompt_id();

// Lays out the frame's panels; the action the user asked for, if any. A
// line submitted at the prompt wins over anything else in that frame.
std::optional<ServerAppAction> server_app_screen(ui::UiContext& context, ServerApp& app, Instant now);

}  // namespace varlo
