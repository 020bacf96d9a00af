/*
 * Provides a ServerChild without a process behind it: a start puts an error in the app's message
 * line, and the other actions do nothing.
 */
#include "varlo-launcher/server_app/server_child.hpp"

#include "varlo-launcher/server_app/server_app.hpp"

namespace varlo {

namespace {

class NoServerChild final : public ServerChild {
public:
    void start_server(ServerApp& app, Instant) override { app.status = {std::string(server_not_startable), true}; }
    void stop_server(ServerApp&, Instant) override {}
    void send_console_line(ServerApp&, std::string_view) override {}
    void update_server_process(ServerApp&, Instant) override {}
    void close_server_process(ServerApp&) override {}
    // Default values: not running, not stopping, and spans that borrow nothing.
    ServerChildView view() const override { return {}; }
};

}  // namespace

std::unique_ptr<ServerChild> server_child_of_this_build() { return std::make_unique<NoServerChild>(); }

}  // namespace varlo
