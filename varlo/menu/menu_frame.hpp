#pragma once

// The client's whole interface for one frame: which of the console window,
// game menu, escape menu, server browser window and replay viewer shows
// (one at most), the load-config window, then the in-game overlays; the
// command texts the menus queue run through the console at the end of each
// menu, their game commands joining the frame's list. The main loop builds
// a MenuFrame each frame from its own state and reads the out fields after.
// Entry points: MenuFrame, MenuParts, menu_frame, run_menu_frame,
// MenuCvars, read_menu_cvars.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"
#include "net/udp_socket.hpp"
#include "ui/panels.hpp"
#include "ui/toolkit.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/menu/menu_records.hpp"
#include "varlo/menu/menu_services.hpp"
#include "varlo/browser/server_browser.hpp"

namespace varlo {

// The in-game overlays' view and the player menu's kept state; the
// overlays' own code defines them, the frame only hands them on.
struct OverlayView;
struct PlayerMenuState;

struct MenuFrame {
    bool show_console_window = false;
    Console& console;
    std::string& console_input;
    std::optional<float> loading_seconds;
    MenuScreen* menu_screen = nullptr;  // present exactly while the client is at the menu
    bool menu_drawn = false;
    ServerBrowser& server_browser;
    ReplayViewer& replay_viewer;
    BindsData binds_data;
    GameFiles* game_files = nullptr;
    std::optional<SocketAddress> join_request;
    std::vector<GameCommand>& game_commands;
    bool& escape_open;
    bool escape_drawn = false;
    EscapeMenu& escape_menu_state;
    const std::vector<std::string>& escape_lines;
    const PlayingDemo* playing_demo = nullptr;
    std::optional<PendingConfig>& pending_config;
    const OverlayView* overlay = nullptr;
    std::vector<std::string> overlay_commands;
    std::array<std::uint8_t, 2>& player_menu_target;  // open flag, client number
    PlayerMenuState* player_menu_state = nullptr;
};

// The screens and services the frame draws through.
struct MenuParts {
    BrowserLibraryLeaderboard& browser_library_leaderboard;
    MenuScreens& screens;
};

// The menus' cvars as read each frame a menu is drawn.
struct MenuCvars {
    float speed = 0.6f;  // cl_menuspeed, never below 0
    float lead = 0.15f;  // cl_menudecode
    bool beam = true;    // cl_menubeam
};
MenuCvars read_menu_cvars(const Console& console);

// One frame as described above, into the root area.
void menu_frame(ui::RootArea& root, MenuFrame& frame, MenuParts& parts, Instant now);

// The toolkit frame's body: the root area over the whole window, then
// menu_frame.
void run_menu_frame(ui::UiContext& context, MenuFrame& frame, MenuParts& parts, Instant now);

}  // namespace varlo
