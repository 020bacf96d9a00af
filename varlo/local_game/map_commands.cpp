/*
 * Turns a map name into a world and swaps it into the running game. load_map settles whether the
 * change is allowed, gets the world from load_local_map, starts its mesh job, clears the drawn
 * world and then hands the world to the game. A failure on the way returns before the game's own
 * world is touched. The map and servermap handlers share this path and differ only in the flag
 * that lets a followed server block the change.
 */
#include "varlo/local_game/map_commands.hpp"

#include <fmt/format.h>

#include "common/config_files.hpp"
#include "common/game_files.hpp"
#include "common/map_list.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "render/shader_sides.hpp"
#include "render/world_mesh.hpp"
#include "render/world_mesh_job.hpp"
#include "server/sim/game_mode.hpp"
#include "server/sim/game_tick.hpp"
#include "varlo/main/app/client_app.hpp"
#include "world/bsp.hpp"
#include "world/map_error.hpp"
#include "world/square.hpp"

namespace varlo {

namespace {

constexpr std::string_view practice_line =
    "practice: f saves a checkpoint, r goes back to it; timescale 0.25 = slow motion; addbot = a target to track";

void print(ClientApp& app, std::string line) { console_print(app.console, std::move(line)); }

// The mode of g_mode in force offline, its config run when the mode is
// another than the one whose config ran last, and offline practice as the
// mode says, at once for the later commands of the frame.
void enter_offline_mode(ClientApp& app) {
    GameState& game = *app.game;
    if (Status applied = apply_game_mode(game, app.console); !applied) print(app, applied.error());
    const std::string preset(game.preset.name);
    // The preset's name is remembered even when exec_config reports failure, so loading another
    // map in the same mode neither runs the config again nor retries a failed one.
    if (app.mode_config_ran != preset) {
        if (exec_config(app.console, preset)) print(app, fmt::format("ran {}.cfg (the mode's config)", preset));
        app.mode_config_ran = preset;
    }
    if (game.preset.practice) print(app, std::string(practice_line));
    app.situation.offline_practice = game.preset.practice;
}

void load_map(ClientApp& app, const GameCommand& command, bool refuse_while_following) {
    GameState& game = *app.game;
    const bool following = following_server(app.server_view);
    // Only a command with a map name is refused here; a bare `map` still gets the current map and
    // usage line below.
    if (refuse_while_following && following && !command.args.empty()) {
        print(app, fmt::format("you're on a server playing {}: change the map in the server window (map <name>) or "
                               "disconnect first",
                               game.world.name));
        return;
    }
    if (command.args.empty()) {
        print(app, fmt::format("current map: {}. usage: map <name>", game.world.name));
        return;
    }
    // load_local_map compares and builds paths with the name as given, so lower-casing here makes
    // "Square" find the built-in map. Further arguments are ignored.
    const std::string name = ascii_lower(command.args.front());
    Result<World> loaded = load_local_map(app.game_files, name);
    if (!loaded) {
        print(app, fmt::format("couldn't load {}: {}", name, loaded.error()));
        return;
    }
    World& world = *loaded;
    // The old map leaves the screen now; the new one's mesh is uploaded in
    // the frame that finds it made (map_surfaces_step).
    Result<WorldMeshJob> job = WorldMeshJob::start(world, read_shader_sides(app.game_files));
    // A job that could not start and an upload that failed are folded into one status, since both
    // end in renderer_failure, which makes the frame end the client.
    const Status cleared = job ? app.renderer->upload_world(WorldMesh{}, {}) : Status(failure(job.error()));
    if (!cleared) {
        app.renderer_failure = "upload the world: " + cleared.error();
        return;
    }
    app.surfaces.world_mesh = std::move(*job);
    // The counts must be read before install_world below, because the world is moved away there.
    print(app, fmt::format("loaded {}: {} brushes, {} surfaces, {} spawn points", name, world.brushes.size(),
                           world.surfaces.size(), world.spawns.size()));
    const bool offline = !has_source(app.server_view);
    // The mode goes in before the world, so install_world finds the game already on the preset now
    // in force.
    if (offline) enter_offline_mode(app);
    const MapChange change = install_world(game, std::move(world), app.console);
    if (!following) {
        for (const PlacedPlayer& placed : change.placed) {
            // Slot 0 is the local player. The other placed players must not turn this client's
            // camera.
            if (placed.slot != 0) continue;
            app.view_yaw = placed.spawn.yaw;
            app.view_pitch = 0;
        }
    }
    if (offline) app.local_game_running = true;
}

void maplist(ClientApp& app, const GameCommand&) {
    std::string names;
    // Names are parted by single spaces behind the built-in map: files a and b print "square a b".
    for (const std::string& name : list_maps(app.game_files)) {
        if (!names.empty()) names += ' ';
        names += name;
    }
    print(app, fmt::format("square {}", names));
}

}  // namespace

Result<World> load_local_map(GameFiles& files, std::string_view name) {
    // The built-in map is made in code, so it is there even when no map files are.
    if (name == "square") return square_world();
    const std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, fmt::format("maps/{}.bsp", name));
    if (!bytes) return failure(fmt::format("no map called {} (try maplist)", name));
    std::expected<World, MapError> world = load_bsp(std::string(name), *bytes);
    if (!world) return failure(map_error_text(world.error()));
    // Counted before a vertex is made: the drawn mesh of a map must be one
    // its file honestly holds, or building it alone would take gigabytes.
    if (world_mesh_vertex_bound(*world) > most_mesh_vertices(bytes->size())) {
        return failure(map_error_text(MapError{MapError::TooLarge{}}));
    }
    // The value is moved out of one expected type into another with a different error type, which
    // spares a copy of the whole world.
    return std::move(*world);
}

void add_map_commands(GameCommandHandlers& handlers) {
    handlers["map"] = [](ClientApp& app, const GameCommand& command) { load_map(app, command, true); };
    handlers["servermap"] = [](ClientApp& app, const GameCommand& command) { load_map(app, command, false); };
    handlers["maplist"] = maplist;
}

}  // namespace varlo
