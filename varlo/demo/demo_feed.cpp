/*
 * Passes the events of a live connection on to the recording and the replay buffer, which share
 * one DemoState. demo_connected may arm an autorecord, and the next accepted snapshot starts it.
 * demo_frame applies the current cvar values and ends a recording that may no longer run.
 * Snapshots and texts go to the recording first and the buffer second.
 */
#include "varlo/demo/demo_feed.hpp"

#include "varlo/demo/demo_recording.hpp"
#include "varlo/demo/replay_buffer.hpp"

namespace varlo {

void demo_connected(DemoState& state, std::uint64_t client_number, float cl_replays, float cl_autorecord) {
    state.client_number = client_number;
    // Snapshot numbers start again with every connection.
    state.newest_snapshot_seq.reset();
    state.autorecord_pending = cl_replays != 0 && cl_autorecord != 0;
}

std::optional<std::string> demo_frame(DemoState& state, float cl_replays, float cl_replaybuffer, bool connected) {
    set_replay_keep_length(state, replay_keep_length(cl_replays, cl_replaybuffer));
    if (cl_replays == 0) state.autorecord_pending = false;
    if (state.recording && (cl_replays == 0 || !connected)) return finish_recording(state);
    return std::nullopt;
}

std::vector<std::string> demo_snapshot(DemoState& state, const Snapshot& snapshot, const UserCmd& input, Instant now,
                                       WallTime wall_now) {
    std::vector<std::string> lines;
    // The separate equality test drops a repeat of the newest snapshot, so it isn't stored twice
    // in a row.
    if (state.newest_snapshot_seq &&
        (snapshot.seq == *state.newest_snapshot_seq || !snapshot_not_older(snapshot.seq, *state.newest_snapshot_seq))) {
        return lines;
    }
    state.newest_snapshot_seq = snapshot.seq;
    // The flag is cleared first, so the start is tried once whatever it answers. It comes ahead of
    // the write below so that this snapshot can go into the new recording.
    if (state.autorecord_pending) {
        state.autorecord_pending = false;
        lines.push_back(start_recording(state, std::nullopt, now, wall_now));
    }
    if (std::optional<std::string> stopped = record_snapshot_into_demo(state, snapshot, input, now)) {
        lines.push_back(std::move(*stopped));
    }
    buffer_snapshot(state, snapshot, input, now);
    return lines;
}

std::optional<std::string> demo_server_text(DemoState& state, std::string_view text, Instant now) {
    keep_state_text(state, text);
    std::optional<std::string> stopped = record_text_into_demo(state, text, now);
    buffer_text(state, text, now);
    return stopped;
}

}  // namespace varlo
