#pragma once

// The dedicated server child as the server app's window drives it: the five
// calls the frame makes, and what the screen shows of it. The window holds
// one ServerChild for its whole life and calls close_server_process on every
// way out. server_child_of_this_build is this build's: it starts nothing and
// says so. Entry points: ServerChildView, ServerChild,
// server_child_of_this_build, server_not_startable.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/instant.hpp"

namespace varlo {

struct ServerApp;

// What the screen shows of the child in one frame.
struct ServerChildView {
    bool running = false;   // a child is present (also while it stops)
    bool stopping = false;  // a stop was asked for
    std::span<const std::string> players;
    std::span<const std::string> log;
};

// Each call may change the app's message line, its settings' saved copy (a
// start writes serverapp.cfg first) and its reveal (restarted at a start and
// an exit), and reads `restart_pending`.
class ServerChild {
public:
    virtual ~ServerChild() = default;
    // Nothing while a child is present.
    virtual void start_server(ServerApp& app, Instant now) = 0;
    // Nothing without a child or once a stop was asked for.
    virtual void stop_server(ServerApp& app, Instant now) = 0;
    // A line typed at the prompt, trimmed, while a child is present.
    virtual void send_console_line(ServerApp& app, std::string_view line) = 0;
    // Once a frame, before the screen, while a child is present.
    virtual void update_server_process(ServerApp& app, Instant now) = 0;
    // When the window ends: returns once no child is left.
    virtual void close_server_process(ServerApp& app) = 0;
    virtual ServerChildView view() const = 0;
};

inline constexpr std::string_view server_not_startable = "starting the server is not in this build yet";

// Never has a child; a start puts server_not_startable in the message line
// as an error.
std::unique_ptr<ServerChild> server_child_of_this_build();

}  // namespace varlo
