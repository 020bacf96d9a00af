#pragma once

// The replay buffer: the last minutes of play kept in memory as encoded demo
// records, in segments of about a second, with the local player's fights,
// and saving it (or one fight) as a demo after the fact. Entry points:
// replay_keep_length, set_replay_keep_length, write_replay_record,
// buffer_snapshot, buffer_text, save_replay, savereplay_command,
// savefight_command.
//
// Messages: "replays are off (cl_replays 0)", "the replay buffer is off
// (cl_replaybuffer)", "nothing to save yet", "no fight in the replay
// buffer", "nothing to save", "replay saved: {}", "can't save {}: {}", and
// those of new_demo_path.
//
// Snapshots come at the server's rate, so time bounds them; the server's
// texts do not (a reliable flood of long texts took 28 MB in 40 s). The
// texts the buffer holds are therefore also bounded by bytes: past
// replay_text_budget, whole segments go from the front, oldest texts first,
// before their time is up, and `savereplay` then says so after its line:
// " (older play dropped: the server's texts passed the buffer's 8 MiB)".

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "varlo/demo/demo_state.hpp"

namespace varlo {

// A new segment begins once the newest is this old.
inline constexpr std::uint64_t replay_segment_us = 1'000'000;
// cl_replaybuffer is limited to this many minutes.
inline constexpr float max_replay_minutes = 60;
// The server's texts the buffer holds (segments' start texts and text
// records) at most, plus the newest segment's: an hour of ordinary play
// (chat, scoreboards) stays far below it.
inline constexpr std::size_t replay_text_budget = std::size_t{8} << 20;

// Microseconds of play to keep: 0 when cl_replays is 0, else cl_replaybuffer
// limited to 0..60 minutes, as single-precision seconds cut to whole
// microseconds.
std::uint64_t replay_keep_length(float cl_replays, float cl_replaybuffer);

// The keep length of this frame; 0 empties the segments and fights.
void set_replay_keep_length(DemoState& state, std::uint64_t keep_length_us);

// Appends one record to the segment's bytes at a time relative to its delta
// base; the delta counts from the segment's last record time, which moves on
// to the later of the two. A payload longer than a reader takes is left out.
void write_replay_record(ReplaySegment& segment, std::uint8_t kind, std::uint64_t time_us,
                         std::span<const std::uint8_t> payload);

// A decoded snapshot from the server into the buffer (nothing while the keep
// length is 0): a new segment every second, the snapshot in full at each
// segment's start and once a second, else against the one before; the local
// input when it changed; the local player's fights from the snapshot's
// opponent; then whole segments older than the keep length, and the fights
// that ended before the oldest kept segment, are dropped.
void buffer_snapshot(DemoState& state, const Snapshot& snapshot, const UserCmd& input, Instant now);

// A server text into the newest segment, when there is one.
void buffer_text(DemoState& state, std::string_view text, Instant now);

// Writes the segments that cover replay times `from_us` to `to_us` into a new
// demo named by the date, the time, the map and the suffix: the first
// segment's start texts and start input at time 0, then the segments' bytes
// unchanged. Returns the line to print.
std::string save_replay(const DemoState& state, std::uint64_t from_us, std::uint64_t to_us, std::string_view suffix,
                        WallTime wall_now);

// The `savereplay` command: the whole buffer, named "_last{}m{:02}s" by its
// span.
std::string savereplay_command(const DemoState& state, bool replays_on, WallTime wall_now);

// The `savefight` command: the newest fight that ended, else the one going
// on (up to the latest record), named "_fight".
std::string savefight_command(const DemoState& state, bool replays_on, WallTime wall_now);

}  // namespace varlo
