#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "game/demo_writer.hpp"
#include "server/game_time.hpp"

namespace varlo {

// A server demo file being written.
struct OpenServerDemo {
    DemoWriter writer;
    std::filesystem::path path;
    GameTime start;  // game clock when the file was started
};

// The server-demo writer state kept in the host. The dedicated server's tick
// loop opens, rotates and closes the files; the host only hands over the
// messages it broadcasts.
struct ServerDemoRecorder {
    std::filesystem::path folder;  // "serverdemos" in the data folder
    CvarHandle demos_cvar = 0;     // sv_demos
    CvarHandle keepdays_cvar = 0;  // sv_demos_keepdays
    // The latest text per first word among "map", "pmove", "scores",
    // "netmode" and "spectators", in the order they were last replaced; a new
    // file starts with them.
    std::vector<std::string> kept_texts;
    std::optional<OpenServerDemo> open;
};

// Keeps a copy of a message whose first word a new file must repeat, and
// writes the message into the open file as a text record at the game time
// since the file's start. A failed write gives the console line and leaves
// the file open; the caller never fails.
std::optional<std::string> record_host_message(ServerDemoRecorder& recorder, const GameTime& clock,
                                               std::string_view text);

}  // namespace varlo
