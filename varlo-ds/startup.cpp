/*
 * Turns the command line into a server that is ready to run, or into an exit status. The order
 * carries the meaning: registered defaults, the default mode's values, server.cfg, the command
 * line, then the chosen mode again with the user's own changes put back on top. Those changes are
 * found by comparing the cvars before and after the user's text has run. The final cvar values
 * then size the host and choose the port.
 */
#include "varlo-ds/startup.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/classic_folder.hpp"
#include "common/config_files.hpp"
#include "common/cvar.hpp"
#include "common/data_folder.hpp"
#include "common/numeric.hpp"
#include "common/output.hpp"
#include "common/version_tag.hpp"
#include "net/crypto.hpp"
#include "net/net_server.hpp"
#include "platform/fatal.hpp"
#include "server/sim/game_cvars.hpp"
#include "server/sim/game_mode.hpp"
#include "common/command_line.hpp"
#include "varlo-ds/info_listing.hpp"
#include "varlo-ds/server_commands.hpp"
#include "world/square.hpp"

namespace varlo {

std::vector<CvarPair> cvar_pairs(const Console& console) {
    std::vector<CvarPair> pairs;
    pairs.reserve(console.cvars.size());
    for (const Cvar& cvar : console.cvars) pairs.emplace_back(cvar.name, cvar.value);
    return pairs;
}

// Compares whole pairs, so a changed value and a new name both count: from a=1 to a=2, b=3 gives
// both a=2 and b=3. A cvar set to the value it already had isn't reported, nor is one that is gone
// from `after`.
std::vector<CvarPair> changed_pairs(const std::vector<CvarPair>& before, const std::vector<CvarPair>& after) {
    const std::set<CvarPair> unchanged(before.begin(), before.end());
    std::vector<CvarPair> changed;
    for (const CvarPair& pair : after) {
        if (!unchanged.contains(pair)) changed.push_back(pair);
    }
    return changed;
}

std::uint64_t clamped_whole(float number, float low, float high) {
    // Negated because NaN fails every comparison and so lands on `low` as well. With 1..64, NaN
    // and 0 give 1, and 100 gives 64.
    if (!(number >= low)) number = low;
    return saturating_cast<std::uint64_t>(std::min(number, high));
}

namespace {

void set_pairs(Console& console, const std::vector<CvarPair>& pairs) {
    for (const auto& [name, value] : pairs) set_or_create_cvar(console, name, value);
}

void print_info_listing(const Console& console, const GameFiles& files) {
    for (const std::string& line : info_listing(console, files)) print_output_line(line);
}

// The first part of every ranked fight id of this run.
std::uint64_t random_fight_id_prefix() {
    // The first draw fills the upper 32 bits and the second the lower. It is widened before the
    // shift, since shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t{secure_random_u32()} << 32) | secure_random_u32();
}

void append(std::vector<GameCommand>& commands, std::vector<GameCommand> more) {
    std::ranges::move(more, std::back_inserter(commands));
}

}  // namespace

Startup start_server(std::span<const std::string> arguments, Instant now,
                     std::chrono::system_clock::time_point wall_now) {
    Console console(data_folder() / "cfg", now);
    console_print(console, fmt::format("varlo-ds {}", version_tag));
    register_server_commands(console);
    ServerCvars cvars = register_program_cvars(console);
    GameState game = new_game_state(square_world(), register_game_cvars(console), wall_now);
    // g_mode still reads "lgduel": this puts that mode's values over the
    // registered defaults.
    if (Status applied = apply_game_mode(game, console); !applied) console_print(console, applied.error());
    GameFiles game_files = build_game_files(data_folder(), find_classic_folder());

    // Counts only as the first argument. The host cvars are otherwise registered much later, so
    // they are added here for the listing to hold them. This returns before server.cfg is read or
    // a socket is bound.
    if (!arguments.empty() && arguments.front() == "--info") {
        register_host_cvars(console);
        print_info_listing(console, game_files);
        return StartupStop{0};
    }

    // Taken after the default mode's values and before any user text, so the difference below
    // holds what server.cfg and the command line changed.
    const std::vector<CvarPair> before = cvar_pairs(console);
    exec_config(console, "server");
    std::vector<GameCommand> pending = run_commands(console, now);
    // Runs after server.cfg, so the command line wins where both set the same cvar. The game
    // commands of both are kept in that order for the server.
    append(pending, execute_text(console, command_line_text(arguments), now));
    std::vector<CvarPair> overrides = changed_pairs(before, cvar_pairs(console));

    // The user's text may have changed g_mode, so the mode is applied again, which can overwrite
    // what the user set. If a mode gives a cvar 100 and server.cfg gave it 150, this writes 100
    // and the overrides bring back 150.
    if (Status applied = apply_game_mode(game, console); applied) {
        set_pairs(console, overrides);
    } else {
        console_print(console, applied.error());
    }

    // At least one player but possibly no spectators, so the socket is bound for 1 to 128
    // connections in all.
    const std::uint64_t players = clamped_whole(console[cvars.maxclients].number, 1, 64);
    const std::uint64_t spectators = clamped_whole(console[cvars.maxspectators].number, 0, 64);
    const auto port = static_cast<std::uint16_t>(clamped_whole(console[cvars.port].number, 0, 65535));
    HostSettings host_settings = register_host_cvars(console);

    Result<NetServer> net = bind_server_socket(port, players + spectators, std::string(version_tag));
    if (!net) {
        console_print(console, fmt::format("can't listen on port {}: {}", port, net.error()));
        return StartupStop{1};
    }
    // Asked of the socket because port 0 lets the system pick one; the message and the server
    // carry the port really bound.
    Result<SocketAddress> bound = net->socket.local_address();
    if (!bound) fatal("bound socket: " + bound.error());
    Host host = new_host(std::move(*net), std::move(host_settings), players, spectators, random_fight_id_prefix());
    console_print(console, fmt::format("listening on udp port {}", bound->port));

    return DedicatedServer{
        .console = std::move(console),
        .cvars = cvars,
        .game = std::move(game),
        .game_files = std::move(game_files),
        .host = std::move(host),
        .port = bound->port,
        .pending_commands = std::move(pending),
        .startup_overrides = std::move(overrides),
        .console_lines = {},
        .console_input = {},
        .backend = {},
        .loop = {},
    };
}

}  // namespace varlo
