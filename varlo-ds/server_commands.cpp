#include "varlo-ds/server_commands.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "net/connection.hpp"
#include "net/server_sending.hpp"
#include "server/host/chat.hpp"
#include "server/host/connects.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/map_change.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/host/status.hpp"
#include "server/sim/visible_lists.hpp"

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
    const float rate = tick_rate(server.console[server.game.cvars.tickrate].number);
    console_print(server.console, status_header(server.game.world.name, rate, server.loop.stats));
    // Every line is built before any is printed.
    std::vector<std::string> lines;
    StatusClientLines clients = status_client_lines(server.host, server.game, game_time_us(server.game.clock));
    while (std::optional<std::string> line = clients.next()) lines.push_back(std::move(*line));
    for (std::string& line : lines) console_print(server.console, std::move(line));
}

void kick_client(DedicatedServer& server, std::span<const std::string> args, Instant now) {
    const std::optional<std::uint64_t> number =
        args.empty() ? std::nullopt : parse_unsigned<std::uint64_t>(args.front());
    if (!number) {
        console_print_str(server.console, "usage: kick <client number> (see status)");
        return;
    }
    static_assert(sizeof(std::size_t) >= sizeof(std::uint64_t));
    if (std::optional<std::string> name = remove_client(server.host, server.game, *number, "kicked", now)) {
        console_print(server.console, fmt::format("kicked {} (client {})", *name, *number));
    } else {
        console_print(server.console, fmt::format("no client {}", *number));
    }
}

std::string server_chat_message(std::span<const std::string> words) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += ' ';
        text += words[i];
    }
    const std::string clean = clean_chat_text(text, server_say_max_chars);
    if (clean.empty()) return {};
    // 300 characters may take up to 1200 bytes; the transport ends every
    // client that is handed more than one reliable message, so the text is
    // cut to fit instead, between characters.
    std::string message = cut_on_char_boundary(format_chat_message("", clean), max_reliable_message_size);
    return std::string(trim_white_space(message));
}

void say_to_everyone(DedicatedServer& server, std::span<const std::string> words, Instant now) {
    const std::string message = server_chat_message(words);
    if (message.empty()) return;
    const std::span<const std::uint8_t> bytes{reinterpret_cast<const std::uint8_t*>(message.data()), message.size()};
    Host& host = server.host;
    for (std::size_t slot = 0; slot < host.clients.size(); ++slot) {
        if (host.clients[slot].name) send_reliable(host.net, slot, bytes, now);
    }
}

namespace {

void change_or_show_map(DedicatedServer& server, std::span<const std::string> args, Instant now) {
    if (args.empty()) {
        console_print(server.console, fmt::format("current map: {}. usage: map <name>", server.game.world.name));
        return;
    }
    // Helpers may still trace in the old world for lists already made.
    settle_visible_lists(server.loop.visible);
    for (std::string& line :
         change_map(server.host, server.game, server.console, server.game_files, args.front(), now)) {
        console_print(server.console, std::move(line));
    }
}

// Every client still connected hears why the server went away.
void disconnect_everyone(DedicatedServer& server, Instant now) {
    NetServer& net = server.host.net;
    for (std::size_t slot = 0; slot < server.host.clients.size(); ++slot) {
        if (net.is_occupied(slot)) disconnect_client(net, slot, "server shut down", now);
    }
}

// The clients first, so that none waits for a reply that never comes; then
// the demo, so that the file is whole before the program ends. Whatever must
// still hear that the server leaves comes after these.
void shut_down(DedicatedServer& server, Instant now) {
    disconnect_everyone(server, now);
    if (std::optional<std::string> line = finish_server_demo(server.host.demo_recorder)) {
        console_print(server.console, std::move(*line));
    }
}

}  // namespace

bool handle_server_command(DedicatedServer& server, const GameCommand& command, Instant now) {
    if (command.name == "quit") {
        shut_down(server, now);
        // Nothing of the server may still run when the program ends.
        server.console_input.stop();
        stop_backend_threads(server.backend);
        return false;
    }
    if (command.name == "status") print_status(server);
    if (command.name == "kick") kick_client(server, command.args, now);
    if (command.name == "say") say_to_everyone(server, command.args, now);
    if (command.name == "map") change_or_show_map(server, command.args, now);
    return true;
}

}  // namespace varlo
