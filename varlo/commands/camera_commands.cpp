/*
 * Camera commands split on whether a demo is being watched. With a server, most of them check the
 * state and send a text; with a demo, they change app.server_view.camera and app.third_person
 * directly. Following and free flight in a demo both end in take_camera, which keeps the camera's
 * flags consistent, while "demoview recorded" clears them itself. The camera's active,
 * follows_player and free_fly fields have to be read together with app.third_person to know which
 * view is shown.
 */
#include "varlo/commands/camera_commands.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "common/output.hpp"
#include "common/text.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/demo/demo_controls.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/dispatch_helpers.hpp"

namespace varlo {

namespace {

constexpr std::string_view join_first_line = "join a server first";
constexpr std::string_view spectate_first_line = "spectate first (spectate)";
// The free camera's body stands this far below the eye it is placed at.
constexpr float free_camera_eye_height = 26;

void print(ClientApp& app, std::string_view line) { console_print_str(app.console, line); }

// Words are put back together with one space between them, so a name typed as two words, "big" and
// "bob", is looked up as "big bob".
std::string joined_words(std::span<const std::string> words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

// The whole name has to match apart from ASCII case; a part of it is not enough. When two rows
// share a name, the earlier row wins.
std::optional<std::uint8_t> player_called(std::span<const ScoreRow> rows, std::string_view name) {
    const std::string wanted = ascii_lower(name);
    for (const ScoreRow& row : rows) {
        if (ascii_lower(row.name) == wanted) return row.slot;
    }
    return std::nullopt;
}

bool watching(const ClientApp& app) { return watching_demo_source(app.server_view); }

// On a server: the requests sent, and the first / third person switch.

void spectate_or_join(ClientApp& app, const GameCommand& command) {
    if (watching(app) || !following_server(app.server_view)) {
        print(app, join_first_line);
        return;
    }
    // The command's own name is the request, which is how one handler serves both "spectate" and
    // "join".
    send_server_text(app, command.name);
}

void online_follow(ClientApp& app, const GameCommand& command) {
    if (!app.server_view.spectating) {
        print(app, spectate_first_line);
        return;
    }
    // "next" and "prev" are taken as directions before any name lookup, so a player with such a
    // name can't be picked by it.
    if (command.args.empty() || command.args.front() == "next") {
        send_server_text(app, "follow next");
    } else if (command.args.front() == "prev") {
        send_server_text(app, "follow prev");
    } else {
        const std::string name = joined_words(command.args);
        if (std::optional<std::uint8_t> number = player_called(app.server_view.score_rows, name)) {
            // The server is sent the slot number found in the score rows, not the typed name.
            send_server_text(app, fmt::format("follow {}", *number));
        } else {
            print(app, fmt::format("no player called {}", name));
        }
    }
}

void online_specview(ClientApp& app) {
    if (!app.server_view.spectating) {
        print(app, spectate_first_line);
        return;
    }
    if (!has_source(app.server_view) || !app.server_view.camera.follows_player) {
        print(app, "follow a player first (mouse1)");
        return;
    }
    // While following, the command steps through the views: first person, then third person, both
    // settled here, then free flight, which the server has to grant.
    if (!app.third_person) {
        app.third_person = true;
        return;
    }
    send_server_text(app, "freefly");
    // Cleared along with the request, so that the next player followed is seen in first person
    // again.
    app.third_person = false;
}

// In a demo: the local spectator camera.

bool demo_following(const ClientApp& app) {
    // Both flags are needed: an inactive camera means the recorded view, whatever follows_player
    // says.
    return app.server_view.camera.active && app.server_view.camera.follows_player;
}

// Sorted ascending, so that demo_person can take the front as the lowest number.
std::vector<std::uint8_t> demo_candidates(const ClientApp& app) {
    std::vector<std::uint8_t> numbers;
    for (const EntityState& record : app.viewed_players.other_players) numbers.push_back(record.slot);
    std::ranges::sort(numbers);
    return numbers;
}

// Takes the camera out of the recorded view (releasing the recorded
// player's keys when it was there), following `number` or flying free.
void take_camera(ClientApp& app, std::optional<std::uint8_t> number) {
    SpectatorCamera& camera = app.server_view.camera;
    // Held keys are dropped only when leaving the recorded view. Once the camera is active they
    // are the player's own, and a change of target must not release them.
    if (!camera.active) {
        app.held = {};
        app.wheel_jump = false;
    }
    camera.active = true;
    camera.follows_player = number.has_value();
    // Without a number the old value stays behind, so `followed` means something only while
    // follows_player is true.
    if (number) camera.followed = *number;
    // Third person needs somebody to look at. With a number the flag is left alone, so callers may
    // set it before coming here.
    if (!number) app.third_person = false;
}

MoveState free_camera_body(Vec3 eye) {
    MoveState body;
    body.origin = eye;
    // The origin is lowered so that the eye ends up where it was asked for: an eye at z 100 gives
    // a body at z 74.
    body.origin.z -= free_camera_eye_height;
    // The counters start at their cap, so the new body has no recent jump, step or jump press.
    body.ms_since_jump = ms_counter_cap;
    body.slide_left_ms = 0;
    body.ms_since_step = ms_counter_cap;
    body.ms_since_jump_press = ms_counter_cap;
    body.noclip = true;
    return body;
}

void free_camera(ClientApp& app, bool always_place) {
    SpectatorCamera& camera = app.server_view.camera;
    // This has to be worked out before take_camera changes the flags it reads. A camera already
    // flying free stays where it is, so a repeated "freefly" does not move it; coming from a
    // followed player or the recorded view, it starts at the current eye.
    const bool place = always_place || camera.follows_player || !camera.free_fly || !camera.active;
    if (place) camera.free_fly = free_camera_body(view_eye_point(app.local_view, 0));
    take_camera(app, std::nullopt);
}

void demo_follow(ClientApp& app, const GameCommand& command) {
    // The number is passed on only while following, since the field keeps its last value after the
    // camera lets go.
    const std::optional<std::uint8_t> followed =
        demo_following(app) ? std::optional<std::uint8_t>(app.server_view.camera.followed) : std::nullopt;
    const std::optional<std::uint8_t> target =
        demo_follow_target(demo_candidates(app), followed, command.args, app.server_view.score_rows);
    // The same line answers an unknown name and a demo with no other players in view.
    if (!target) {
        print(app, "no one to follow");
        return;
    }
    take_camera(app, target);
}

void demo_freefly(ClientApp& app) {
    app.third_person = false;
    free_camera(app, false);
}

void demo_specview(ClientApp& app) {
    // Nothing happens in the recorded view or in free flight; from a followed player the steps are
    // first person, third person, free camera.
    if (!demo_following(app)) return;
    if (!app.third_person) {
        app.third_person = true;
        take_camera(app, app.server_view.camera.followed);
        return;
    }
    app.third_person = false;
    free_camera(app, true);
}

// First or third person: the followed player kept, else the lowest number,
// else the free camera.
void demo_person(ClientApp& app, bool third) {
    // Set before the camera is taken, because take_camera keeps the flag when it gets a number.
    // With nobody to follow, both branches below end with it cleared again.
    app.third_person = third;
    if (demo_following(app)) {
        take_camera(app, app.server_view.camera.followed);
        return;
    }
    const std::vector<std::uint8_t> candidates = demo_candidates(app);
    if (!candidates.empty()) {
        take_camera(app, candidates.front());
    } else if (third) {
        free_camera(app, false);
    } else {
        demo_freefly(app);
    }
}

void demoview(ClientApp& app, const GameCommand& command) {
    // The pointer is null when the source is not a playback, and demo_view_command turns that into
    // a mode or an error.
    Result<DemoView> mode = demo_view_command(std::get_if<Playback>(&app.server_view.source),
                                              app.server_view.server_demo, command.args);
    if (!mode) {
        print(app, mode.error());
        return;
    }
    switch (*mode) {
        case DemoView::recorded: {
            SpectatorCamera& camera = app.server_view.camera;
            camera.active = false;
            camera.follows_player = false;
            // Dropping the body makes the next free camera start from the view of that moment, not
            // from where an earlier flight ended.
            camera.free_fly.reset();
            app.third_person = false;
            break;
        }
        case DemoView::first: demo_person(app, false); break;
        case DemoView::third: demo_person(app, true); break;
        case DemoView::free: demo_freefly(app); break;
    }
}

void follow(ClientApp& app, const GameCommand& command) {
    if (watching(app)) {
        demo_follow(app, command);
    } else {
        online_follow(app, command);
    }
}

void freefly(ClientApp& app, const GameCommand&) {
    if (watching(app)) {
        demo_freefly(app);
    } else if (!following_server(app.server_view)) {
        print(app, join_first_line);
    } else {
        send_server_text(app, "freefly");
    }
}

void specview(ClientApp& app, const GameCommand&) {
    if (watching(app)) {
        demo_specview(app);
    } else {
        online_specview(app);
    }
}

}  // namespace

// The candidates are taken by value so they can be sorted here without touching the caller's list.
// With {2, 5, 7} and 5 followed, "next" gives 7 and "prev" gives 2; from 7, "next" wraps to 2, and
// from 2, "prev" wraps to 7.
std::optional<std::uint8_t> demo_follow_target(std::vector<std::uint8_t> candidates,
                                               std::optional<std::uint8_t> followed,
                                               std::span<const std::string> arguments,
                                               std::span<const ScoreRow> score_rows) {
    std::ranges::sort(candidates);
    const bool next = arguments.empty() || arguments.front() == "next";
    const bool prev = !next && arguments.front() == "prev";
    // Names are settled before the candidates are looked at, so the score rows alone decide the
    // answer.
    if (!next && !prev) return player_called(score_rows, joined_words(arguments));
    if (candidates.empty()) return std::nullopt;
    if (next) {
        if (followed) {
            // The search finds the first number above the followed one even when that one has left
            // the list: with {2, 5, 7} and 4 followed, the result is 5.
            const auto higher = std::ranges::upper_bound(candidates, *followed);
            if (higher != candidates.end()) return *higher;
        }
        return candidates.front();
    }
    if (followed) {
        // This is the first number not below the followed one, so the entry before it is strictly
        // lower; at the beginning there is none, and the search wraps.
        const auto lower = std::ranges::lower_bound(candidates, *followed);
        if (lower != candidates.begin()) return *std::prev(lower);
    }
    return candidates.back();
}

// Unlike an assignment, emplace leaves a handler already stored under the name in place.
void add_camera_commands(GameCommandHandlers& handlers) {
    handlers.emplace("spectate", spectate_or_join);
    handlers.emplace("join", spectate_or_join);
    handlers.emplace("follow", follow);
    handlers.emplace("freefly", freefly);
    handlers.emplace("specview", specview);
    handlers.emplace("demoview", demoview);
}

}  // namespace varlo
