/*
 * Builds the whole client state step by step and returns it ready for the first frame. Window,
 * renderer, sound devices and account thread are reached through a table of functions, which
 * system_client fills with the real ones. Each step relies on earlier ones: cvars exist before
 * configs set them, and the renderer before models load. Game commands from the configs and the
 * command line are only queued here, for the frame loop to run. A failed window, renderer or world
 * upload ends start-up; missing sound or a failed account thread is only reported.
 */
#include "varlo/main/client_startup.hpp"

#include <algorithm>
#include <array>
#include <ranges>
#include <thread>

#include <fmt/format.h>

#include "common/classic_folder.hpp"
#include "common/config_files.hpp"
#include "common/data_folder.hpp"
#include "common/output.hpp"
#include "common/version_tag.hpp"
#include "net/query_socket.hpp"
#include "platform/child_process.hpp"
#include "render/world_mesh.hpp"
#include "server/sim/game_tick.hpp"
#include "ui/fonts.hpp"
#include "varlo/account/account_thread.hpp"
#include "varlo/browser/server_lists.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/demo/demo_state.hpp"
#include "varlo/main/client_commands.hpp"
#include "ui/data_folder_setup.hpp"
#include "varlo/view/model_reports.hpp"
#include "varlo/menu/overlays.hpp"
#include "world/square.hpp"

namespace varlo {

namespace {

// Adds to the end, so commands keep the order config, autoexec, command line.
void append(GameCommandQueue& queue, std::vector<GameCommand> commands) {
    std::ranges::move(commands, std::back_inserter(queue));
}

Status start_detached_account_thread(Channel<AccountReply> replies, Channel<AccountTask> requests) {
    Result<std::thread> thread = start_account_thread(std::move(replies), std::move(requests));
    if (!thread) return failure(thread.error());
    // Never joined: it ends by itself once its request channel closes.
    thread->detach();
    return {};
}

// The classic game's pk3 archives after the data folder; the line says
// how many were taken.
GameFiles find_game_files(Console& console, const std::filesystem::path& folder) {
    const std::optional<std::filesystem::path> classic = find_classic_folder();
    GameFiles files = build_game_files(folder, classic);
    // The count leaves out the data folder, which is a source too: five sources are reported as 4
    // packages.
    if (classic) {
        console_print(console,
                      fmt::format("quake live found: {} ({} packages)", classic->string(), files.sources.size() - 1));
    }
    return files;
}

// config.cfg, then autoexec.cfg. A config.cfg that could not be read whole
// is moved aside before the first save writes over it: its skipped lines
// (or all of it) stay there for the player.
void run_start_configs(ClientApp& app, Instant now) {
    Console& console = app.console;
    const ConfigRead config = exec_start_config(console, "config");
    if (config == ConfigRead::lines_skipped || config == ConfigRead::failed) {
        const std::filesystem::path path = config_path(console.cfg_folder, "config");
        if (Result<std::filesystem::path> kept = keep_bad_config(path)) {
            console_print(console, fmt::format("config.cfg could not be read whole: the file is kept as {}",
                                               kept->string()));
        } else {
            console_print(console,
                          fmt::format("config.cfg could not be read whole and can't be kept aside ({}): it will "
                                      "not be saved over",
                                      kept.error()));
            // Backs the promise in the line just printed: with no copy kept, the file itself is
            // the only one.
            app.config_save_blocked = true;
        }
    }
    // config.cfg is run to its end before autoexec.cfg is read, so a value set in both ends up as
    // autoexec has it.
    append(app.commands, run_commands(console, now));
    (void)exec_start_config(console, "autoexec");
    append(app.commands, run_commands(console, now));
}

// Needs the renderer for textures and the game files as the models' source, so both must be set
// before the call.
void load_default_models(ClientApp& app) {
    const TextureCreator create = renderer_textures(*app.renderer);
    const ReportLine report = console_lines_of(app.console);
    load_startup_player_models(app.player_models, create, app.game_files, report);
    WeaponModels weapons = load_startup_weapon_models(create, app.game_files, report);
    app.knife_model = std::move(weapons.knife);
    app.lightning_model = std::move(weapons.lightning_gun);
}

void start_sound(ClientApp& app, ClientSystem& system) {
    // Made before the device is tried and kept without one, so the app has a mixer even when there
    // is no sound.
    app.mixer = std::make_shared<audio::SharedMixer>();
    app.audio_devices = system.audio_devices();
    // The device's line ("sound: ...") or "no sound: ..." goes to the console.
    if (std::optional<audio::AudioOutput> output = audio::start_sound_output(app.console, app.audio_devices, app.mixer)) {
        app.audio_output.emplace(std::move(*output));
    }
}

void start_account(ClientApp& app, ClientSystem& system) {
    Channel<AccountTask> requests;
    Channel<AccountReply> replies;
    // The link and the thread get the same two channels, but in opposite order: requests first
    // here, replies first in the call below.
    app.account = AccountLink{requests, replies};
    if (Status started = system.start_account_thread(replies, requests); !started) {
        console_print(app.console, fmt::format("can't start the account thread: {}", started.error()));
    }
    // Sent even when the thread did not start. The backend's address is read at this point, after
    // the configs, so a config can have changed it.
    send_account_request(app.account.requests, AccountRequest(AccountRequest::CheckSession{}),
                         app.console[app.cvars.cl_backend].value);
}

}  // namespace

// The step_done hook is left unset, so steps go unreported. The clock is held by pointer and must
// outlive the system and the app made from it.
ClientSystem system_client(LoopClock& clock) {
    ClientSystem system;
    system.clock = &clock;
    system.create_window = create_game_window;
    system.create_renderer = create_game_renderer;
    system.audio_devices = sdl_audio_devices;
    system.start_account_thread = start_detached_account_thread;
    system.process_id = current_process_id();
    return system;
}

Result<std::unique_ptr<ClientApp>> start_client(ClientSystem& system, std::span<const std::string> arguments) {
    LoopClock& clock = *system.clock;
    auto step_done = [&system](std::string_view step) {
        if (system.step_done) system.step_done(step);
    };
    const std::filesystem::path folder = data_folder();
    prepare_data_folder(folder);
    step_done("data folder");

    auto app = std::make_unique<ClientApp>(Console(folder / "cfg", clock.now()));
    app->clock = &clock;
    Console& console = app->console;
    // Server texts reach these lines whole: a terminal must not take their
    // control bytes as its own.
    console.terminal_safe_output = true;
    console_print(console, fmt::format("varlo {}", version_tag));
    app->cvars = register_client_vocabulary(console);
    step_done("console and vocabulary");

    // Kept until the end of start-up: the options are copied out now, while the rest waits for the
    // configs.
    ReadLaunchOptions read = read_launch_options(arguments);
    app->launch = read.options;
    step_done("command line");

    Result<std::unique_ptr<ClientWindow>> window = system.create_window();
    // Returning here destroys the half-built app, and with it whatever earlier steps made.
    if (!window) return failure(window.error());
    app->window = std::move(*window);
    step_done("window");
    Result<std::unique_ptr<ClientRenderer>> renderer = system.create_renderer(*app->window);
    if (!renderer) return failure(renderer.error());
    app->renderer = std::move(*renderer);
    step_done("renderer");

    app->ui.emplace(ui::UiContext::create());
    // cg_font still holds its default here: configs have not run yet.
    ui::install_fonts(*app->ui, std::nullopt);
    const std::span<const ui::BakedFontSize> overlay_sizes = overlay_font_sizes();
    app->ui->set_font_sizes({overlay_sizes.begin(), overlay_sizes.end()});
    app->console_keys.open = app->launch.console_open;
    step_done("ui");

    app->game_cvars = register_game_cvars(console);
    set_practice_values(console);
    app->game.emplace(new_game_state(square_world(), app->game_cvars, clock.wall_now()));
    const World& world = app->game->world;
    if (Status uploaded = app->renderer->upload_world(build_world_mesh(world, {}), world.lightmaps); !uploaded) {
        return failure("upload the world: " + uploaded.error());
    }
    step_done("local game and world upload");

    app->game_files = find_game_files(console, folder);
    app->game_files.report = console_lines_of(console);
    step_done("game files");
    load_default_models(*app);
    step_done("default models");
    start_sound(*app, system);
    step_done("sound output");
    app->sound_cache = audio::make_sound_cache(clock.wall_now());

    const Spawn spawn = add_player(*app->game, 0, console);
    app->view_yaw = spawn.yaw;
    app->view_pitch = 0;
    step_done("sound cache and local player");

    run_start_configs(*app, clock.now());
    app->launch.command_text = client_command_text(read.rest);
    // Runs after both configs, so a setting given on the command line wins over theirs.
    append(app->commands, execute_text(console, app->launch.command_text, clock.now()));
    step_done("configs and command line");

    // Looks at the queue without running it, so "replays" counts whether a config or the command
    // line gave it.
    app->replays_mode = std::ranges::any_of(app->commands, [](const GameCommand& c) { return c.name == "replays"; });
    // With neither "replays" nor "--menu" the game is shown and, further down, the local game
    // runs; either one turns both off.
    app->show_game_first = !app->replays_mode && !app->launch.menu_requested;
    app->window_title = app->replays_mode ? "varlo replays" : "varlo";
    // The queued commands have not run yet, so bind commands from the configs are applied on top
    // of these defaults.
    default_binds(app->binds);
    start_account(*app, system);
    step_done("binds and account thread");
    app->browser = create_server_browser(read_server_list_file("favourites.txt"), read_server_list_file("history.txt"),
                                         open_query_socket(), system.process_id, clock);
    step_done("query socket and server lists");
    app->demo_listing = DemoListing{list_demos()};
    app->recorder = new_demo_state(clock.now());
    step_done("demo listing");

    app->local_game_running = app->show_game_first;
    // One reading serves all three marks, so the time spent loading is not counted into the first
    // frame.
    app->started_at = clock.now();
    app->previous_frame_start = app->started_at;
    app->second_mark = app->started_at;
    return app;
}

}  // namespace varlo
