#pragma once

// What the client's main loop hands the menus and in-game overlays once per
// frame, and the call that draws them: the MenuFrame of references the UI
// reads and writes during its one toolkit frame, and menu_frame, the seam's
// entry. The program links the placeholder (it draws nothing) until the
// menu code lands; tests put their own function in its place through
// MenuFrameFunction.
// Entry points: ConsoleWindow, ScoreboardPointer, MenuFrame,
// MenuFrameFunction, menu_frame.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/command_buffer.hpp"
#include "common/console.hpp"
#include "common/game_files.hpp"
#include "net/udp_socket.hpp"
#include "ui/toolkit.hpp"
#include "varlo/binds/binds.hpp"
#include "varlo/configs/config_lines.hpp"
#include "varlo/seams/browser.hpp"
#include "varlo/seams/client_play.hpp"
#include "varlo/seams/hud_state.hpp"

namespace varlo {

struct ConsoleWindow {
    bool open = false;
};

// The scoreboard pinned open with a free pointer, and the row it points at.
struct ScoreboardPointer {
    bool active = false;
    std::uint8_t selection = 0;
};

// Everything one menu frame reads and may change, in the order the UI
// takes it. The reveal flags, the join request and the outgoing texts are
// reset by the main loop before each frame and read after it.
struct MenuFrame {
    bool console_window;  // the console has the keyboard (window open or a connection attempt)
    Console& console;
    std::string& console_input;
    std::optional<float> connect_age;  // seconds since the connection attempt began
    bool game_menu;                    // the game menu is shown (outside replays mode)
    bool& menu_reveal;                 // set by the UI: start the game menu's text reveal
    ServerBrowser& browser;
    DemoListing& replay_demos;  // the replay viewer's listing
    bool& replay_viewer_open;
    Binds& binds;
    const std::optional<std::string>& key_capture;  // the name of the first key pressed this frame
    GameFiles& game_files;
    std::optional<SocketAddress>& join_request;
    std::vector<GameCommand>& frame_commands;
    bool& escape_menu_open;
    bool& escape_reveal;  // set by the UI: start the escape menu's text reveal
    const std::vector<std::string>& header_lines;
    std::optional<PendingConfig>& pending_config;
    const HudState* hud;                       // none during a connection attempt and with nothing to play on
    std::vector<std::string>& outgoing_texts;  // command texts the main loop runs after the frame
    ScoreboardPointer& scoreboard_pointer;
    ui::UiContext& ui;  // its storage keeps the UI's own state between frames
};

using MenuFrameFunction = std::function<void(MenuFrame& frame)>;

// Draws the menus and overlays of the frame inside the toolkit's frame.
// The placeholder draws nothing and asks for nothing.
void menu_frame(MenuFrame& frame);

}  // namespace varlo
