#pragma once

// The program as a whole: start-up, the server's threads, the main loop
// until quit or a stop signal, and the exit status. Entry points:
// server_main, start_server_threads, start_socket_threads.

#include <span>
#include <string>

#include "varlo-ds/dedicated_server.hpp"

namespace varlo {

// Starts the server's threads: the socket's send and receive threads, then
// the backend's, then the console input thread.
void start_server_threads(DedicatedServer& server);

// Hands the socket's sends to a thread of its own and its receives to
// another, so that the main loop never waits for the system to send or
// receive; prints why when either cannot start.
void start_socket_threads(DedicatedServer& server);

// The whole program: start-up, then the main loop until quit. Returns the
// exit status: 0 after the listing and after quit, 1 when the socket could
// not be bound.
int server_main(std::span<const std::string> arguments);

}  // namespace varlo
