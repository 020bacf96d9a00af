/*
 * Demo watching and recording are driven from here. The demo command first offers the file to
 * another version of the client and plays it here only when that is declined; playing replaces the
 * whole app.server_view, closing the connection and recording that were running. Pause, speed and
 * seek work on the Playback held in app.server_view.source and pass null when there is none. The
 * recording commands and the per-frame recording_step share app.recorder.
 */
#include "varlo/commands/demo_commands.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/version_tag.hpp"
#include "platform/child_process.hpp"
#include "varlo/demo/demo_controls.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/demo/demo_list.hpp"
#include "varlo/demo/demo_recording.hpp"
#include "varlo/demo/playback.hpp"
#include "varlo/demo/replay_buffer.hpp"
#include "varlo/handover/version_handover.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/voice_step.hpp"

namespace varlo {

namespace {

void print(ClientApp& app, std::string_view line) { console_print_str(app.console, line); }

bool replays_on(const ClientApp& app) { return app.console[app.cvars.cl_replays].number != 0; }

bool connected_online(const ClientApp& app) {
    const NetClient* client = online_client(app.server_view);
    return client != nullptr && client->is_connected();
}

HandoverRect handover_rect_of(const WindowRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }

// The rectangle a handed-over client opens on: the saved menu rectangle
// while a game look is applied, else the window's own.
HandoverRect rect_to_hand_over(ClientApp& app) {
    std::optional<HandoverRect> saved;
    if (app.display.saved_menu_rect) saved = handover_rect_of(*app.display.saved_menu_rect);
    // The applied look is an optional inside an optional: either layer being empty counts as the
    // menu look.
    const bool menu_look = !app.display.applied || !app.display.applied->has_value();
    // Without a window there is nothing to measure, so a default rectangle stands in.
    const HandoverRect own = app.window ? handover_rect_of(app.window->window_rect()) : HandoverRect{};
    return handover_rect(saved, menu_look, own);
}

// True when the demo went to another version (or failed to start there):
// then nothing plays here.
bool handed_to_other_version(ClientApp& app, const std::string& name) {
    // A client that was itself handed a demo, or has already handed one over, plays here. This
    // keeps two versions from passing a demo back and forth.
    if (app.launch.handed_over || app.handed_over) return false;
    Result<std::filesystem::path> program = running_program_path();
    if (!program) return false;
    const HandoverContext context{.handed_over = app.launch.handed_over,
                                  .watching = app.handed_over.has_value(),
                                  .build_version = version_tag,
                                  .running_program = *program,
                                  .rect = rect_to_hand_over(app),
                                  .replays = app.replays_mode};
    std::optional<DemoHandover> handover = hand_over_demo(name, context);
    // No handover means the demo belongs here, and the caller goes on to play_here.
    if (!handover) return false;
    print(app, handover->line);
    // The line is printed whether or not the program started, but only a started process is kept.
    // True is returned in both cases, so a failed start does not fall back to playing here.
    if (handover->started) app.handed_over = HandedOverProcess{std::move(*handover->started), app.frame_start};
    return true;
}

void play_here(ClientApp& app, const std::string& name) {
    // The demo is opened before anything is torn down: a file that can't be opened leaves the
    // current game, connection and recording as they were.
    Result<Playback> opened = open_demo(name, app.frame_start, version_tag);
    if (!opened) {
        print(app, opened.error());
        return;
    }
    // The old view is taken out first, so app.server_view is already empty while its connections
    // are closed.
    ServerView old = std::exchange(app.server_view, ServerView{});
    if (has_source(old)) disconnect_all(old, app.frame_start);
    // The recording has to be finished before reset_demo_state below starts the recorder's state
    // over.
    if (std::optional<std::string> finished = finish_recording(app.recorder)) print(app, *finished);
    // The server left behind is no part of a later replay or fight.
    reset_demo_state(app.recorder, app.frame_start);
    forget_predicted_hits(app.beams);
    app.demo_listing = DemoListing{list_demos()};
    restart_voice_streams(app.voice);
    app.held = {};
    // The line reads the playback, so it is printed before the next statement moves the playback
    // into the view.
    print(app, playing_demo_line(*opened));
    app.server_view = new_server_view(std::move(*opened), app.frame_start);
    // A demo opens at once: no loading line, and a connection attempt the
    // demo replaced is over.
    app.connect_started.reset();
    app.wheel_jump = false;
}

void demo(ClientApp& app, const GameCommand& command) {
    // Without a name the command lists the demos and leaves the current view alone.
    if (command.args.empty()) {
        const std::vector<std::string> names = sorted_demo_names();
        print(app, demo_names_line(names));
        return;
    }
    const std::string& name = command.args.front();
    if (handed_to_other_version(app, name)) return;
    play_here(app, name);
}

// The pointer leads into app.server_view and is null for any other source. It must not be used
// after the view is replaced, as play_here and rebuild_after_seek do.
Playback* playing(ClientApp& app) { return std::get_if<Playback>(&app.server_view.source); }

void print_if(ClientApp& app, const std::optional<std::string>& line) {
    if (line) print(app, *line);
}

void demopause(ClientApp& app, const GameCommand&) { print_if(app, demo_pause_command(playing(app))); }

void demospeed(ClientApp& app, const GameCommand& command) {
    print_if(app, demo_speed_command(playing(app), command.args));
}

// After a seek the view starts afresh around the moved playback, keeping
// what the playback's texts and the player's choices had set.
void rebuild_after_seek(ClientApp& app) {
    // Only the source is moved out of the old view, so its other fields can still be copied below.
    // A field not copied, such as the score rows, starts as new_server_view leaves it; a new field
    // that must survive a seek has to be added to this list.
    ServerView old = std::exchange(app.server_view, ServerView{});
    ServerView fresh = new_server_view(std::move(old.source), app.frame_start);
    fresh.camera = old.camera;
    fresh.spectating = old.spectating;
    fresh.server_demo = old.server_demo;
    fresh.vote.own_kick_target = old.vote.own_kick_target;
    fresh.netmode = old.netmode;
    fresh.ranked_here = old.ranked_here;
    fresh.practice_server = old.practice_server;
    fresh.bot_move_set = old.bot_move_set;
    app.server_view = std::move(fresh);
    // Voice from before the jump must not run on into the new position.
    restart_voice_streams(app.voice);
}

void demoseek(ClientApp& app, const GameCommand& command) {
    Playback* playback = playing(app);
    // A returned line means there is something to tell and the view is left alone; no line means
    // the playback moved and the view has to be rebuilt around it.
    if (std::optional<std::string> line = demo_seek_command(playback, command.args)) {
        print(app, *line);
        return;
    }
    rebuild_after_seek(app);
}

void record(ClientApp& app, const GameCommand& command) {
    // The app's state is gathered into plain flags here, and record_command gives back the line to
    // print whether it starts a recording or not.
    const RecordConditions conditions{.replays_on = replays_on(app),
                                      .demo_playing = watching_demo_source(app.server_view),
                                      .connected = connected_online(app)};
    print(app, record_command(app.recorder, command.args, conditions, app.frame_start, app.clock->wall_now()));
}

void stop(ClientApp& app, const GameCommand&) { print(app, stop_command(app.recorder)); }

void savereplay(ClientApp& app, const GameCommand&) {
    print(app, savereplay_command(app.recorder, replays_on(app), app.clock->wall_now()));
}

void savefight(ClientApp& app, const GameCommand&) {
    print(app, savefight_command(app.recorder, replays_on(app), app.clock->wall_now()));
}

}  // namespace

// Names already in the table keep their earlier handlers, because emplace does not overwrite.
void add_demo_commands(GameCommandHandlers& handlers) {
    handlers.emplace("demo", demo);
    handlers.emplace("demopause", demopause);
    handlers.emplace("demospeed", demospeed);
    handlers.emplace("demoseek", demoseek);
    handlers.emplace("record", record);
    handlers.emplace("stop", stop);
    handlers.emplace("savereplay", savereplay);
    handlers.emplace("savefight", savefight);
}

void recording_step(ClientApp& app) {
    // Both cvars are read anew in every call, so a changed buffer length or replay switch takes
    // effect without a restart.
    if (std::optional<std::string> line =
            demo_frame(app.recorder, app.console[app.cvars.cl_replays].number,
                       app.console[app.cvars.cl_replaybuffer].number, connected_online(app))) {
        print(app, *line);
    }
}

}  // namespace varlo
