/*
 * Replaces the running world and moves the connected clients into it. The new map is loaded
 * completely before any state is touched, so a bad name or file leaves the game running as it was.
 * After that the order matters: mode, end of the demo, mode message, world, then players and
 * spectators, whose positions come from the installed world.
 */
#include "server/host/map_change.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/host_sending.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/sim/spawns.hpp"
#include "server/host/spectating.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace varlo {
namespace {

constexpr std::string_view built_in_map = "square";

// The spectator's camera goes to a spawn point of the new map and flies
// free; the newest command it applied and its teleport count carry on.
void move_spectator(Host& host, GameState& game, std::size_t slot) {
    SpectatorState& spectator = host.clients[slot].spectator;
    // Reads the game's current world, so this must run after install_world.
    const Spawn spawn = pick_spawn_point(game, slot);
    spectator.mode = SpectatorMode::free_flight;
    // The count goes up by one to mark the jump and wraps within its byte: 255 becomes 0.
    spectator.camera =
        camera_at_origin(spawn.origin, static_cast<std::uint8_t>(spectator.camera.teleport_count + 1));
}

}  // namespace

Result<World> load_map(GameFiles& files, std::string_view lower_name) {
    // The built-in name is matched first, so a maps/square.bsp among the game files is never read.
    // The comparison is exact, which is why the name must arrive in lower case.
    if (lower_name == built_in_map) return square_world();
    const std::optional<std::vector<std::uint8_t>> bytes =
        read_game_file(files, fmt::format("maps/{}.bsp", lower_name));
    if (!bytes) return failure(fmt::format("no map called {}", lower_name));
    std::expected<World, MapError> world = load_bsp(std::string(lower_name), *bytes);
    if (!world) return failure(map_error_text(world.error()));
    // No player could be placed in it: the server stays where it is.
    if (world->spawns.empty()) return failure("it has no spawn points");
    return std::move(*world);
}

std::vector<std::string> change_map(Host& host, GameState& game, Console& console, GameFiles& files,
                                    std::string_view typed_name, Instant now) {
    const std::string name = ascii_lower(typed_name);
    Result<World> world = load_map(files, name);
    if (!world) return {fmt::format("couldn't load {}: {}", name, world.error())};

    std::vector<std::string> lines;
    // A mode that cannot be applied is reported but does not stop the map change. It is settled
    // before install_world, so the players are placed under the mode now in force.
    if (Status applied = apply_game_mode(game, console); !applied) lines.push_back(applied.error());
    // Ended while the old world is still installed; its line is kept back and logged after the
    // sends.
    const std::optional<std::string> demo_line = finish_server_demo(host.demo_recorder);

    const std::string mode = mode_message(game.preset.name);
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        if (host.net.is_occupied(slot)) send_host_message(host, slot, mode, now, lines);
    }

    const MapChange change = install_world(game, std::move(*world), console);
    const std::string map = map_message(game.world.name);
    // "map" goes before "spawn", so the client has been told the new world before it gets a view
    // direction in it.
    for (const PlacedPlayer& placed : change.placed) {
        send_host_message(host, placed.slot, map, now, lines);
        send_host_message(host, placed.slot, spawn_message(placed.spawn.yaw), now, lines);
    }
    for (std::size_t slot = 0; slot < host.slot_count(); ++slot) {
        // Slots in mode none are passed over: players had their messages in the loop above.
        if (host.clients[slot].spectator.mode == SpectatorMode::none) continue;
        move_spectator(host, game, slot);
        send_host_message(host, slot, map, now, lines);
        // The camera was just set to free flight, so the client is told that it follows nobody.
        send_host_message(host, slot, follow_message(std::nullopt), now, lines);
    }

    // No demo is open now: the text only becomes the map the next file starts with.
    (void)record_host_message(host.demo_recorder, game.clock, map);
    if (demo_line) lines.push_back(*demo_line);
    if (change.log_line) lines.push_back(*change.log_line);
    lines.push_back(fmt::format("map changed to {}", name));
    return lines;
}

}  // namespace varlo
