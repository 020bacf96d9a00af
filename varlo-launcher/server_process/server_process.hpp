#pragma once

// The server app's one dedicated server, run as a child with all three
// standard streams piped: started after serverapp.cfg is written, fed with
// the lines typed at the prompt, asked "status" every 3 s for its players,
// read line by line into a bounded log, stopped with "quit" (killed when it
// has not ended 5 s later) and restarted. Everything here is touched by the
// window's thread alone; the pipe readers talk to it over a channel. What
// the window owns around it (the settings, the version, the text reveal)
// it reaches through ServerProcessHost.
// Entry points: ServerProcess, ServerProcessHost, server_exe_path,
// start_server, stop_server, restart_server, send_console_line,
// update_server_process, close_server_process, server_stopped_text.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/channel.hpp"
#include "platform/child_process.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "varlo-launcher/message_line.hpp"
#include "varlo-launcher/server_process/server_log.hpp"
#include "varlo-launcher/server_process/server_output.hpp"

namespace varlo {

// Lines the log keeps; the oldest goes first.
inline constexpr std::size_t server_log_capacity = 2000;
// Time between two status polls (whole seconds counted).
inline constexpr std::chrono::seconds status_poll_interval{3};
// How long a server may take to end after "quit" before it is killed.
inline constexpr std::chrono::seconds quit_grace{5};
// How long an ended server's last lines are waited for, so that its last
// words (a port in use, a map it cannot load) reach the log before the
// line saying it stopped.
inline constexpr std::chrono::milliseconds last_output_wait{500};
// The step of close_server_process's wait for the end.
inline constexpr std::chrono::milliseconds close_poll_step{20};

// What the server process needs of the window that owns it.
class ServerProcessHost {
public:
    virtual ~ServerProcessHost() = default;
    // The program to start: server_exe_path of the app's launcher folder and
    // version, asked at each start (a download may have brought it).
    virtual std::optional<std::filesystem::path> server_program() = 0;
    // Writes serverapp.cfg from the current settings and, on success, takes
    // them as the saved ones; the failure's text becomes the message.
    virtual Status write_server_settings() = 0;
    // A server started or ended: the window's texts reveal again.
    virtual void server_state_changed(Instant now) = 0;
    // Whether the setting of that ASCII-lowered name holds a secret that no
    // log may show.
    virtual bool is_secret_setting(std::string_view name) const = 0;
};

// A status answer being read.
struct StatusCapture {
    std::vector<std::string> lines;  // the client lines so far, trimmed
    bool hidden = false;             // asked for by a poll: not logged
    bool header_seen = false;
};

// The running server.
struct RunningServer {
    ChildProcess process;
    Receiver<ServerOutput> lines;
    Instant last_poll;
    std::optional<Instant> stop_requested_at;
    // Once it ended: its exit code and when that was seen, while the
    // readers deliver what is left in the pipes.
    std::optional<int> exit_code;
    Instant exited_at;
    int readers_ended = 0;
};

struct ServerProcess {
    std::optional<RunningServer> child;
    ServerLog log{server_log_capacity};
    std::vector<std::string> players;  // one line per client, as the last answer listed them
    std::optional<StatusCapture> capture;
    // Polls written whose "] status" echo has not come yet; kept here
    // rather than in the child so the line rules hold without one, and
    // emptied at each start.
    std::uint32_t pending_polls = 0;
    MessageLine status;
    bool restart_pending = false;
};

// <launcher folder>/versions/<version>/varlo-ds when that names a regular
// file, links followed; none without a version or such a file.
std::optional<std::filesystem::path> server_exe_path(const std::filesystem::path& launcher_folder,
                                                     const std::optional<std::string>& version);

// "server stopped (exit code: N)", N in decimal, or 0x and lower-case
// hexadecimal when bit 31 of the code is set.
std::string server_stopped_text(std::uint32_t exit_code);

// Writes serverapp.cfg, then starts the program as "+exec serverapp" in its
// own folder and process group (so a Ctrl-C at our terminal reaches only
// us, and we stop it the orderly way). Nothing while a child is present.
void start_server(ServerProcess& process, ServerProcessHost& host, Instant now);

// Writes "quit" once; the child stays until its end is seen.
void stop_server(ServerProcess& process, Instant now);

// Stops it and starts it again, with the settings of that moment, once its
// end is seen.
void restart_server(ServerProcess& process, Instant now);

// A line typed at the prompt (already trimmed), to the server's console.
// Never waits: a pipe that is full or gone fails as "can't reach the
// server: {}".
void send_console_line(ServerProcess& process, std::string_view line);

// A frame's work while a child is present: its lines, the status answer,
// the kill 5 s after quit, its end (after the last lines, at most 500 ms),
// the next poll.
void update_server_process(ServerProcess& process, ServerProcessHost& host, Instant now);

// When the window ends: quit, up to 5 s for the end in 20 ms steps, then a
// kill and a wait. Returns with no child left. The clock is read here.
void close_server_process(ServerProcess& process);

}  // namespace varlo
