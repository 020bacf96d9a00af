#pragma once

// Server demo recording: the open file, the kept host texts and the
// snapshots of the whole game. Entry points: record_server_demo,
// finish_server_demo, record_host_message.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "game/demo_writer.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "server/sim/game_time.hpp"

namespace varlo {

// A server demo file being written.
struct OpenServerDemo {
    DemoWriter writer;
    std::filesystem::path path;
    GameTime start;  // game clock when the file was started
};

// A file covers at most this much game time.
inline constexpr std::uint64_t server_demo_file_seconds = 3600;
// After a file could not be started or written, no new one is tried for this
// much game time: a full disk or a missing permission would otherwise cost a
// console line and a stray file every tick.
inline constexpr std::uint64_t server_demo_retry_seconds = 60;

// The server-demo writer state kept in the host. The dedicated server's tick
// loop opens, rotates and closes the files; the host only hands over the
// messages it broadcasts.
struct ServerDemoRecorder {
    std::filesystem::path folder;  // "serverdemos" in the data folder
    CvarHandle demos_cvar = 0;     // sv_demos
    CvarHandle keepdays_cvar = 0;  // sv_demos_keepdays
    // The latest text per first word among "map", "pmove", "scores",
    // "netmode" and "spectators", in the order they were last replaced, the
    // kept "scores" followed by its "scores+" continuations; a new file
    // starts with them.
    std::vector<std::string> kept_texts;
    std::optional<OpenServerDemo> open;
    std::optional<GameTime> retry_at;  // no new file before this, after a failure
};

// The demo step after the ticks of a main-loop pass. Recording is wanted
// while sv_demos is not 0 and someone plays (`entities`, the players of the
// snapshots just sent, is not empty). An open file ends when recording is no
// longer wanted or after an hour of game time; a new one is started when
// wanted (old files are deleted first, as sv_demos_keepdays says), and the
// open file gets one snapshot of the whole game. `wall_now` names the file
// and dates the old ones. Returns the console lines, in order.
std::vector<std::string> record_server_demo(ServerDemoRecorder& recorder, const GameState& game,
                                            const Console& console, std::span<const EntityState> entities,
                                            std::string_view version_text,
                                            std::chrono::system_clock::time_point wall_now);

// Writes out and closes the open file, if any: "server demo saved: {}", or
// the failure of the final write.
std::optional<std::string> finish_server_demo(ServerDemoRecorder& recorder);

// Keeps a copy of a message whose first word a new file must repeat, and
// writes the message into the open file as a text record at the game time
// since the file's start. A failed write gives the console line and leaves
// the file open; the caller never fails.
std::optional<std::string> record_host_message(ServerDemoRecorder& recorder, const GameTime& clock,
                                               std::string_view text);

}  // namespace varlo
