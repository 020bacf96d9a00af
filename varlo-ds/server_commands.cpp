#include "varlo-ds/server_commands.hpp"

#include <cstddef>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/text.hpp"
#include "net/server_sending.hpp"
#include "server/status.hpp"

namespace varlo {

void register_server_commands(Console& console) {
    register_command(console, "quit", "stop the server");
    register_command(console, "status", "show tick rate, tick timing and connected players");
    register_command(console, "kick", "remove a player: kick <client number>");
    register_command(console, "say", "send a chat message to everyone: say <text>");
    register_command(console, "map", "change map: map <name> (square = the test map)");
}

std::string status_header(std::string_view map_name, float tick_rate, const TickStats& stats) {
    return fmt::format("map {} | tickrate {} | ticks last second {} | tick work avg {:.4f} ms, max {:.4f} ms",
                       map_name, format_f32(tick_rate), stats.ticks_last_second, stats.work_avg_ms,
                       stats.work_max_ms);
}

void print_status(DedicatedServer& server) {
    const float rate = tick_rate(server.console[server.cvars.game.tickrate].number);
    console_print(server.console, status_header(server.game.world.name, rate, server.loop.stats));
    // Every line is built before any is printed.
    std::vector<std::string> lines;
    StatusClientLines clients = status_client_lines(server.host, server.game, game_time_us(server.game.clock));
    while (std::optional<std::string> line = clients.next()) lines.push_back(std::move(*line));
    for (std::string& line : lines) console_print(server.console, std::move(line));
}

namespace {

// Every client still connected hears why the server went away.
void disconnect_everyone(DedicatedServer& server, Instant now) {
    NetServer& net = server.host.net;
    for (std::size_t slot = 0; slot < server.host.names.size(); ++slot) {
        if (net.is_occupied(slot)) disconnect_client(net, slot, "server shut down", now);
    }
}

}  // namespace

bool handle_server_command(DedicatedServer& server, const GameCommand& command, Instant now) {
    if (command.name == "quit") {
        disconnect_everyone(server, now);
        stop_heartbeat_thread(server.backend);
        return false;
    }
    if (command.name == "status") print_status(server);
    return true;
}

}  // namespace varlo
