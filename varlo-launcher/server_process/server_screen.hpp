#pragma once

// What the server app window draws each frame: the top row (title and the
// server's state), the bottom panel (message line and console prompt) and
// the central area: with no server, the start button, what is missing with
// the download offer, the last run's final lines, and the settings form;
// with one, the stop and restart buttons, the players and the log. It reads
// the ServerProcess and what the app knows (ServerScreenFacts), draws the
// form through the app's callback, edits the prompt line, and hands back at
// most one action. It keeps no state of its own between frames.
// Entry points: ServerScreenFacts, ListingShown, server_screen,
// server_title_text, server_state_text, server_help_text, server_prompt_id,
// last_run_lines.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "platform/instant.hpp"
#include "ui/reveal.hpp"
#include "ui/toolkit.hpp"
#include "varlo-launcher/backend/release_list.hpp"
#include "varlo-launcher/server_process/server_app_action.hpp"
#include "varlo-launcher/server_process/server_process.hpp"

namespace varlo {

inline constexpr std::string_view server_help_text =
    "commands: start · help · quit. while the server runs, what you type goes to its console (status, kick "
    "<client>, say <text>, map <name>, any setting; quit stops it)";

// Lines of the finished run shown on the stopped screen.
inline constexpr std::size_t last_run_lines = 12;

enum class ListingShown : std::uint8_t { reading, failed, ready };

// What the screen needs of the app besides its server.
struct ServerScreenFacts {
    std::optional<std::string> version;
    bool program_present = false;  // server_exe_path gives a program
    ListingShown listing = ListingShown::reading;
    bool listing_read_running = false;  // while reading
    std::string listing_error;          // when failed
    std::string net_port;               // the setting's value; empty while the listing is not ready
    const std::vector<Release>* releases = nullptr;  // none until the backend sent a list
    bool servers_unreachable = false;
    bool downloading = false;
};

// "varlo server · version {}", or "varlo server · no version installed".
std::string server_title_text(const std::optional<std::string>& version);

// "stopped", "stopping...", or "running · udp port {} · {} player(s)".
std::string server_state_text(const ServerProcess& process, std::string_view net_port);

// The prompt's field id; it keeps the keyboard focus.
ImGuiID server_prompt_id();

// One frame of the screen. `reveal` has been updated for `now` by the
// caller's frame or is updated here (update_reveal at the start). `form`
// draws the settings form inside the screen's scroll area. A line
// submitted at the prompt is the action even when a button was pressed in
// the same frame.
std::optional<ServerAppAction> server_screen(ui::UiContext& context, ui::RevealState& reveal, Instant now,
                                             const ServerProcess& process, const ServerScreenFacts& facts,
                                             std::string& prompt_line, const std::function<void()>& form);

}  // namespace varlo
