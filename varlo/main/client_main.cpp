#include "varlo/main/client_main.hpp"

#include <cstdio>

#include "platform/loop_clock.hpp"
#include "platform/standard_output.hpp"
#include "varlo/account/steam_environment.hpp"
#include "varlo/commands/bind_config_commands.hpp"
#include "varlo/main/client_startup.hpp"
#include "varlo/local_game/bot_commands.hpp"
#include "varlo/commands/camera_commands.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/commands/demo_commands.hpp"
#include "varlo/main/frame_loop.hpp"
#include "varlo/main/launcher_check.hpp"
#include "varlo/local_game/map_commands.hpp"
#include "varlo/local_game/practice_commands.hpp"
#include "varlo/commands/menu_window_commands.hpp"
#include "varlo/main/shutdown.hpp"

namespace varlo {

GameCommandHandlers client_game_command_handlers() {
    GameCommandHandlers handlers;
    add_connection_commands(handlers);
    add_bind_config_commands(handlers);
    add_menu_window_commands(handlers);
    add_map_commands(handlers);
    add_bot_commands(handlers);
    add_practice_commands(handlers);
    add_demo_commands(handlers);
    add_camera_commands(handlers);
    return handlers;
}

int client_main(std::span<const std::string> arguments) {
    // Before the first file is written: a write past a file-size limit, or
    // into a pipe whose reader ended, fails instead of ending the client.
    ignore_write_signals();
    if (!run_launcher_check()) return 0;
    // Before any thread starts: the environment is not safe to change later.
    if (Status set = set_steam_environment(); !set)
        std::fprintf(stderr, "steam environment: %s\n", set.error().c_str());
    SystemLoopClock clock;
    ClientSystem system = system_client(clock);
    Result<std::unique_ptr<ClientApp>> app = start_client(system, arguments);
    if (!app) {
        std::fprintf(stderr, "Error: %s\n", app.error().c_str());
        return 1;
    }
    const GameCommandHandlers handlers = client_game_command_handlers();
    if (Status ran = run_frame_loop(**app, handlers); !ran) {
        release_client(**app);
        std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace varlo
