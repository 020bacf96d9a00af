/*
 * Moves received or replayed game state into the client. demo_feed steps a playing demo and
 * returns its events, while take_snapshot handles the bytes of one snapshot. An accepted snapshot
 * goes to the recorder first, then to prediction, the free camera and interpolation, and last into
 * the plain values of the ServerView. These steps share that view, and whether a snapshot is
 * accepted depends on the ring's newest number from before decoding.
 */
#include "varlo/online/snapshot_intake.hpp"

#include <optional>
#include <string>

#include "common/output.hpp"
#include "game/prediction.hpp"
#include "varlo/demo/demo_feed.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/interpolation/interpolation_ring.hpp"
#include "varlo/online/input_commands.hpp"

namespace varlo {

namespace {

constexpr std::uint8_t highest_fight_result_code = 3;

// Whether the snapshot is newer than the newest the ring held before it was
// read. Every snapshot stored as the newest was applied, so this is also
// "newer than every one applied".
bool newer_than(const Snapshot& snapshot, const std::optional<std::uint32_t>& newest_before) {
    if (!newest_before) return true;
    // Equality is tested on its own, so a repeated number is refused whatever snapshot_not_older
    // answers for equal numbers.
    return snapshot.seq != *newest_before && snapshot_not_older(snapshot.seq, *newest_before);
}

// A result code above highest_fight_result_code is stored as 0: 3 stays 3, 4 becomes 0. A wider
// hits value keeps its low 16 bits.
SnapshotValues values_of(const Snapshot& snapshot) {
    return {.health = snapshot.health,
            .hit_counter = static_cast<std::uint16_t>(snapshot.hits),
            .opponent = snapshot.opponent,
            .damage_dealt = snapshot.damage_dealt,
            .damage_target = snapshot.last_hit,
            .knife_swing_counter = snapshot.knife_attacks,
            .accuracy = snapshot.lg_accuracy,
            .fight_accuracy = snapshot.fight_accuracy,
            .opponent_fight_accuracy = snapshot.opponent_accuracy,
            .fight_counter = snapshot.fights_ended,
            .fight_result_code = snapshot.fight_result > highest_fight_result_code ? std::uint8_t{0}
                                                                                   : snapshot.fight_result,
            .ranked_fight = snapshot.fight_ranked};
}

// The recording takes what arrives online only: a demo being watched is not
// recorded again.
void hand_to_recording(ClientApp& app, const Snapshot& snapshot) {
    if (online_client(app.server_view) == nullptr) return;
    for (std::string& line : demo_snapshot(app.recorder, snapshot, frame_command(app, 0), app.frame_start,
                                           app.clock->wall_now())) {
        console_print(app.console, std::move(line));
    }
}

// A demo's snapshots are timed by its virtual clock, so interpolation follows the playback and not
// the real frame time.
Instant arrival_instant(const ClientApp& app) {
    if (const Playback* demo = std::get_if<Playback>(&app.server_view.source)) return demo->virtual_instant;
    return app.frame_start;
}

void keep_values(ClientApp& app, const Snapshot& snapshot) {
    ServerView& view = app.server_view;
    // Copied before the overwrite below, because the fight check needs the old counter and the old
    // opponent.
    const SnapshotValues before = view.values;
    view.values = values_of(snapshot);
    view.items = snapshot.items;
    // A changed counter marks an ended fight. The first snapshot has no predecessor to compare
    // with: joining when the counter stands at 7 shows no result, and a later 8 does. The opponent
    // comes from the previous values, the accuracies and the code from the new ones.
    if (view.first_snapshot_seen && view.values.fight_counter != before.fight_counter) {
        view.fight_result = ShownFightResult{.rating = std::nullopt,
                                             .made = app.frame_start,
                                             .opponent = before.opponent,
                                             .fight_accuracy = view.values.fight_accuracy,
                                             .opponent_fight_accuracy = view.values.opponent_fight_accuracy,
                                             .result_code = view.values.fight_result_code};
    }
    view.first_snapshot_seen = true;
    if (view.values.ranked_fight) app.weapon_choice = weapon_lg;
}

}  // namespace

std::vector<NetEvent> demo_feed(ServerView& view, Instant now) {
    Playback* demo = std::get_if<Playback>(&view.source);
    if (demo == nullptr) return {};
    std::vector<NetEvent> events = step_playback(*demo, now);
    // Read after the step, so the command already includes the input records that became due this
    // frame.
    view.demo_command = demo->recorded_input;
    return events;
}

MoveParams current_move_params(const ClientApp& app) {
    if (app.server_view.server_move_params) return *app.server_view.server_move_params;
    return move_params_from_cvars(app.game_cvars.move, app.console);
}

void take_snapshot(ClientApp& app, std::span<const std::uint8_t> bytes) {
    ServerView& view = app.server_view;
    // Must be taken before read_snapshot, which can add the new snapshot to the ring; read
    // afterwards, the number could be the snapshot's own and the comparison would refuse it.
    const std::optional<std::uint32_t> newest_before =
        view.snapshots.empty() ? std::nullopt : std::optional<std::uint32_t>(view.snapshots.back().seq);
    const std::optional<Snapshot> snapshot = read_snapshot(view.snapshots, bytes);
    if (!snapshot || !newer_than(*snapshot, newest_before)) return;

    hand_to_recording(app, *snapshot);
    reconcile_prediction(view.prediction, snapshot->ack, snapshot->player, app.game->world, current_move_params(app));
    // The camera gets its starting place from a snapshot once; while free_fly holds a value, later
    // snapshots leave it where it is.
    if (view.server_demo && !view.camera.free_fly) view.camera.free_fly = snapshot->player;
    file_into_interpolation(view, *snapshot, arrival_instant(app));
    keep_values(app, *snapshot);
}

}  // namespace varlo
