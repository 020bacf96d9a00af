/*
 * Carries one frame from the keys to the paint job and the command queue. ui_step gathers UI
 * events in ui_input and game commands in frame_commands, opens the UI frame with the first, gives
 * the menu frame the second along with its state, and afterwards reads back what the menus asked
 * for. Overlay texts and a join request are run into the same command list, which moves to
 * app.commands before the game half and the console add theirs. Meshes and sound labels are left
 * in app.ui_paint, which is renewed after the UI frame ends and before the first sound is
 * requested.
 */
#include "varlo/ui_step/menu_step.hpp"

#include <imgui_internal.h>

#include <utility>

#include <fmt/format.h>

#include "audio/sound_slots.hpp"
#include "common/config_files.hpp"
#include "common/data_folder.hpp"
#include "common/output.hpp"
#include "common/text.hpp"
#include "ui/fonts.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/online/account_replies.hpp"
#include "varlo/browser/browser_frame.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/ui_step/demo_view_mode.hpp"
#include "varlo/ui_step/input_routing.hpp"
#include "varlo/hud/hud_crosshair.hpp"
#include "varlo/hud/hud_record.hpp"
#include "varlo/hud/overlay_fill.hpp"
#include "varlo/menu/menu_frame.hpp"
#include "varlo/menu/replay_viewer.hpp"

namespace varlo {

namespace {

// play_requested_sounds compares these with the slot labels as text, so a label that equals none
// of them plays nothing.
constexpr std::string_view point_at_slot = "point at";
constexpr std::string_view click_slot = "click";

// Measured from the frame's start and not from a fresh clock reading, so the age stays the same
// throughout the frame. An attempt begun 2.5 s before the frame started gives 2.5; with no attempt
// there is no value.
std::optional<float> connect_age(const ClientApp& app) {
    if (!app.connect_started) return std::nullopt;
    const auto age = app.frame_start - *app.connect_started;
    return static_cast<float>(std::chrono::duration<double>(age).count());
}

// The clickable widget under the pointer, then whether a click on one was
// finished: the button let go over the widget it went down on, the moment
// the widget acts (a press dragged away and let go elsewhere is no click).
void request_menu_sounds(ClientApp& app) {
    const ImGuiContext& context = *app.ui->imgui();
    std::optional<std::uint32_t> pointed;
    if (context.HoveredId != 0) pointed = context.HoveredId;
    // Sounds on a change of widget only, so resting on one stays quiet. Empty space clears the
    // remembered id below, and coming back to the same widget sounds again.
    if (pointed && pointed != app.pointed_widget) app.ui_paint.sound_slots.push_back(point_at_slot);
    app.pointed_widget = pointed;
    const bool let_go = context.IO.MouseReleased[ImGuiMouseButton_Left];
    // ImGui copies the active id here when a frame begins. By now the widget may have given up its
    // active state on the release, so the current id could already be 0.
    const ImGuiID pressed = context.ActiveIdPreviousFrame;
    if (let_go && pressed != 0 && pressed == context.HoveredId) app.ui_paint.sound_slots.push_back(click_slot);
}

// Goes through the labels in the order they were requested and plays each slot with an equal
// label. It has to come after request_menu_sounds, which fills the list.
void play_requested_sounds(ClientApp& app) {
    for (const std::string_view label : app.ui_paint.sound_slots) {
        for (const audio::SoundSlot& slot : audio::sound_slots()) {
            if (slot.label != label) continue;
            // With no audio output the call still goes out, with a null pointer in its place.
            audio::AudioOutput* output = app.audio_output ? &*app.audio_output : nullptr;
            audio::play_sound_slot(app.sound_cache, output, app.game_files, app.console, slot, "", 1.0f);
        }
    }
}

// Acts only when replays mode has neither a game nor a source running and the viewer is closed.
// The demos are therefore listed once per reopening and not in each frame.
void keep_replay_viewer_open(ClientApp& app) {
    const bool in_game = app.local_game_running || has_source(app.server_view);
    if (!app.replays_mode || in_game || app.replay_viewer.open) return;
    app.replay_viewer.open = true;
    app.demo_listing = DemoListing{list_demos()};
    app.replay_viewer.demos = app.demo_listing.demos;
    app.replay_viewer.show_list = false;
}

// Both menus are made once and kept for the run. Each time the game menu
// comes up it takes the maps and the backend the frame loop settled for
// the opening, and a servers tab fetches its list again.
void prepare_menu_records(ClientApp& app) {
    // Both records must exist before ui_step builds the MenuFrame, which dereferences the escape
    // menu in every frame and the menu screen whenever the game menu is up.
    if (!app.menu_screen) app.menu_screen = create_menu_screen(app.frame_start, app.menu_backend);
    if (!app.escape_menu) app.escape_menu = create_escape_menu(app.frame_start);
    const bool game_menu = app.game_menu_shown && !app.replays_mode;
    // Passes only in the frame where the menu comes up. While it stays up, the map list and the
    // backend are left as they were.
    if (!game_menu || app.game_menu_shown_before) return;
    app.menu_screen->map_list = app.known_maps;
    app.menu_screen->backend_base = app.menu_backend;
    if (app.menu_screen->tab == MenuTab::servers) {
        app.browser_library_leaderboard->refresh_server_list(app.browser, app.menu_backend);
    }
}

// The leaderboard the menu asks for goes out with the frame loop's own
// request.
void take_leaderboard_wish(ClientApp& app) {
    // Reading the wish also clears it, so one wish raises the app's flag once.
    if (!std::exchange(app.menu_screen->leaderboard_wanted, false)) return;
    app.leaderboard_wanted = true;
}

// The reveals scramble the menus' texts while the toolkit lays them out,
// so the frame's shapes need no second pass here; what is left is the
// escape window's rectangle, which is taken out so that a frame without
// the window never reuses an old one.
void settle_text_reveal(ClientApp& app, MenuFrame& frame) {
    if (frame.menu_drawn && frame.menu_screen != nullptr) return;
    if (frame.escape_drawn) app.escape_menu->window_rectangle.reset();
}

}  // namespace

bool frame_has_hud(const ClientApp& app) {
    return !app.connect_started && (app.situation.in_game || app.situation.local_game);
}

// The first source that fits decides: a server connection, then a demo, then offline. With no game
// loaded the map line is just "map " with no name.
std::vector<std::string> header_status_lines(ClientApp& app) {
    const std::string map = fmt::format("map {}", app.game ? app.game->world.name : std::string());
    if (const NetClient* client = online_client(app.server_view)) {
        std::string ping = "-";
        // The ping stays "-" until the connection has an srtt. The cast to milliseconds drops any
        // fraction, so 23.9 ms would read "23 ms".
        if (const Connection* connection = client->connection(); connection != nullptr && connection->srtt) {
            ping =
                fmt::format("{} ms", std::chrono::duration_cast<std::chrono::milliseconds>(*connection->srtt).count());
        }
        return {fmt::format("server {}", socket_address_text(client->server())), map,
                fmt::format("players {}", app.server_view.score_rows.size()), fmt::format("ping {}", ping)};
    }
    if (const Playback* demo = std::get_if<Playback>(&app.server_view.source)) {
        return {fmt::format("demo {}", demo->name), map};
    }
    return {"offline", map};
}

void update_ui_font(ClientApp& app) {
    const std::string_view wanted = trim_white_space(app.console[app.cvars.cg_font].value);
    if (!app.font_memory) {
        app.font_memory.emplace();
        // The applied value starts empty; the built-in font alone is
        // installed here when that is also what is wanted.
        if (wanted.empty()) ui::install_fonts(*app.ui, std::nullopt);
    }
    // Asked in each frame; font_memory carries what was applied from one call to the next. Lines
    // that come back are printed to the console.
    for (const std::string& line :
         ui::update_font_setting(*app.ui, *app.font_memory, data_folder() / "fonts", wanted)) {
        console_print(app.console, line);
    }
}

void ui_step(ClientApp& app) {
    complete_hud_record(app);
    server_browser_replies(app.browser, app.frame_start);
    // The list is emptied as it is taken, so a line is printed in one frame only.
    for (std::string& line : std::exchange(app.browser.console_lines, {})) console_print(app.console, std::move(line));
    std::vector<std::string> header = header_status_lines(app);
    // Taken before routing, because a key may open or close one of these windows. game_input gets
    // this snapshot after the menu frame and can tell a window that was open when the key arrived.
    const OpenBeforeRouting before{app.console_keys.open, app.escape_menu_open, app.browser.window_open,
                                   app.replay_viewer.open};
    // Read from the raw frame input, so a key is captured for the binds dialog whatever the
    // routing later does with it.
    const std::optional<std::string> capture = key_capture(app.frame_input);
    // Fonts are changed here while no UI frame is open; begin_frame follows below.
    update_ui_font(app);

    const bool vote_keys = settle_vote_and_escape(app);
    const auto [width, height] = app.renderer->size();
    const float scale = app.window->dpi_scale();
    std::vector<ui::InputEvent> ui_input;
    std::vector<GameCommand> frame_commands;
    ui_key_routing(app, vote_keys, frame_has_hud(app) && (app.scoreboard || app.scoreboard_pointer.active), ui_input,
                   frame_commands);
    const bool console_window = text_and_pointer_input(app, ui_input, scale);

    prepare_menu_records(app);
    app.replay_viewer.inside_menu = app.game_menu_shown && !app.replays_mode;
    app.replay_viewer.wall_now = app.clock->wall_now();
    // frame_dt counts nanoseconds and the UI takes seconds: 16,000,000 becomes 0.016.
    app.ui->begin_frame(ui_input, width, height, scale, static_cast<float>(app.frame_dt.count()) / 1e9f);
    const bool game_menu = app.game_menu_shown && !app.replays_mode;
    // Declared outside the branch, like the overlay below, because the MenuFrame keeps a pointer
    // to it until the menus are drawn.
    std::optional<PlayingDemo> playing;
    if (const Playback* playback = std::get_if<Playback>(&app.server_view.source)) {
        const SpectatorCamera& camera = app.server_view.camera;
        playing = playing_demo_from(
            *playback, app.server_view.server_demo, app.console[app.cvars.cg_demohud].number != 0.0f,
            demo_view_mode(camera.active, app.server_view.server_demo, app.viewed_players.following, app.third_person),
            app.server_view.score_rows, camera.follows_player ? std::optional(camera.followed) : std::nullopt);
    }
    std::optional<OverlayView> overlay;
    if (frame_has_hud(app)) overlay = overlay_view(app);
    // Works in both directions: the menus read the state given here, and menu_drawn, escape_drawn,
    // join_request and overlay_commands start empty or false and are looked at after the call. It
    // points at locals of this function and must not outlive it.
    MenuFrame frame{.show_console_window = console_window,
                    .console = app.console,
                    .console_input = app.console_keys.input,
                    .loading_seconds = connect_age(app),
                    .menu_screen = game_menu ? &*app.menu_screen : nullptr,
                    .menu_drawn = false,
                    .server_browser = app.browser,
                    .replay_viewer = app.replay_viewer,
                    .binds_data = BindsData{&app.binds, capture},
                    .game_files = &app.game_files,
                    .join_request = std::nullopt,
                    .game_commands = frame_commands,
                    .escape_open = app.escape_menu_open,
                    .escape_drawn = false,
                    .escape_menu_state = *app.escape_menu,
                    .escape_lines = header,
                    .playing_demo = playing ? &*playing : nullptr,
                    .pending_config = app.pending_config,
                    .overlay = overlay ? &*overlay : nullptr,
                    .overlay_commands = {},
                    .player_menu_target = app.player_menu_target,
                    .player_menu_state = &app.player_menu_state};
    MenuParts parts{*app.browser_library_leaderboard, *app.menu_screens};
    app.menu_frame(*app.ui, frame, parts, app.frame_start);
    ui::UiFrameOutput output = app.ui->end_frame();

    // The overlay leaves console texts, not game commands. Each is executed now, and the commands
    // it yields join the frame's list behind those already there.
    for (const std::string& text : frame.overlay_commands) {
        for (GameCommand& command : execute_text(app.console, text, app.frame_start)) {
            frame_commands.push_back(std::move(command));
        }
    }
    settle_text_reveal(app, frame);
    take_leaderboard_wish(app);
    ui::copy_ui_output_text(output.commands);
    // Must stand before request_menu_sounds, which appends to this job; renewing it later would
    // drop the frame's sounds.
    app.ui_paint = UiPaintJob{};
    request_menu_sounds(app);
    // Joining goes through the console's own connect command, just as if the address had been
    // typed.
    if (frame.join_request) {
        for (GameCommand& command : execute_text(
                 app.console, fmt::format("connect {}", socket_address_text(*frame.join_request)), app.frame_start)) {
            frame_commands.push_back(std::move(command));
        }
    }
    app.ui_paint.primitives = std::move(output.primitives);
    app.ui_paint.unglowed_primitives = std::move(output.unglowed_primitives);
    app.ui_paint.textures = std::move(output.textures);
    // Comes after the move above, which would otherwise replace the texture list this call is
    // given.
    hand_over_crosshair_texture(app.hud_memory.crosshair, app.ui_paint.textures);
    app.ui_paint.pixels_per_point = output.pixels_per_point;
    // Queued before game_input and console_frame run, so commands from keys and menus precede
    // those of the binds and the console's frame work.
    for (GameCommand& command : frame_commands) app.commands.push_back(std::move(command));
    play_requested_sounds(app);
    // Done before game_input, so the game half already meets a reopened viewer as open.
    keep_replay_viewer_open(app);

    game_input(app, before);
    for (GameCommand& command : console_frame(app.console, app.frame_start)) app.commands.push_back(std::move(command));
    account_replies_step(app);
}

}  // namespace varlo
