/*
 * Runs the dedicated server from its arguments to its exit status. Start-up yields either an exit
 * status, which is returned at once, or a whole server. With a server in hand the stop handlers go
 * in, the threads start, and the main loop runs on the calling thread until it returns. The server
 * lives inside the local start-up variant, and the report callback holds a reference into it, so
 * that variant must not be reassigned while the loop runs.
 */
#include "varlo-ds/server_main.hpp"

#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "common/output.hpp"
#include "net/handshake.hpp"
#include "varlo-ds/after_ticks.hpp"
#include "varlo-ds/backend_exchange.hpp"
#include "varlo-ds/backend_links.hpp"
#include "varlo-ds/console_input.hpp"
#include "platform/loop_clock.hpp"
#include "platform/stop_signals.hpp"
#include "varlo-ds/main_loop.hpp"
#include "varlo-ds/startup.hpp"

namespace varlo {

void start_socket_threads(DedicatedServer& server) {
    if (Status started = server.host.net.socket.send_from_own_thread(); !started) {
        console_print(server.console, fmt::format("sending on the main thread: {}", started.error()));
    }
    // Tried whatever became of the sending thread, so either direction can have its own thread
    // without the other.
    if (Status started = server.host.net.socket.receive_on_own_thread(max_datagram_size); !started) {
        console_print(server.console, fmt::format("receiving on the main thread: {}", started.error()));
    }
}

void start_server_threads(DedicatedServer& server) {
    start_socket_threads(server);
    start_backend_threads(server.backend);
    server.console_input.start(server.console_lines);
}

int server_main(std::span<const std::string> arguments) {
    SystemLoopClock clock;
    Startup started = start_server(arguments, clock.now(), clock.wall_now());
    if (const StartupStop* stop = std::get_if<StartupStop>(&started)) return stop->exit_status;
    DedicatedServer& server = std::get<DedicatedServer>(started);
    // The server stays where it is from here on, so its files may name its
    // console.
    server.game_files.report = [&console = server.console](std::string line) {
        console_print(console, std::move(line));
    };
    // Without the handlers a stop signal still ends the program, only not in
    // order.
    if (Status caught = catch_stop_signals(); !caught) {
        std::fprintf(stderr, "catch stop signals: %s\n", caught.error().c_str());
    }
    start_server_threads(server);
    // Read afresh, so the time spent loading, binding and starting threads doesn't count as part
    // of the first pass.
    server.loop.last_pass_time = clock.now();
    PassSteps steps;
    steps.stop_request = stop_signal_received;
    steps.backend = backend_step(clock);
    steps.after_ticks = after_ticks_step(clock);
    run_main_loop(server, clock, steps);
    return 0;
}

}  // namespace varlo
