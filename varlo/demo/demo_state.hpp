#pragma once

// The client's demo and replay state, one per client: the server's latest
// state texts, the open recording and the replay buffer's segments and
// fights. Entry points: new_demo_state, reset_demo_state, keep_state_text,
// demo_start_texts, recorded_input. Recording (demo_recording.hpp) and the
// replay buffer (replay_buffer.hpp) work on it; demo_feed.hpp is what the
// main loop calls.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/demo_writer.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"

namespace varlo {

// The wall clock, for the names of demo files; passed in, never read here.
using WallTime = std::chrono::system_clock::time_point;

// About a second of the replay buffer, already encoded as demo records. It
// begins with its own start texts, start input and a full snapshot, so a
// saved replay can begin at any segment; its first record's delta counts from
// the last record of the segment before, so the bytes of consecutive
// segments copied one after the other read as one stream.
struct ReplaySegment {
    std::vector<std::string> start_texts;   // demo_start_texts when the segment was made
    std::vector<std::uint8_t> records;      // demo records: kind, delta, length, payload
    std::optional<Snapshot> baseline;       // what the next snapshot is coded against
    std::uint64_t last_record_time_us = 0;  // relative to delta_base_us
    std::uint64_t last_full_time_us = 0;    // relative to delta_base_us
    std::uint64_t start_time_us = 0;        // replay time when the segment was made
    std::uint64_t delta_base_us = 0;        // replay time this segment's record times count from
    std::optional<UserCmd> start_input;     // the buffer's last input when the segment was made
    std::size_t text_bytes = 0;             // its start texts and text records, counted against the budget
};

// A fight of the local player in replay time; no end while it goes on.
struct FightSpan {
    std::uint64_t start_us = 0;
    std::optional<std::uint64_t> end_us;

    friend bool operator==(const FightSpan&, const FightSpan&) = default;
};

struct DemoState {
    std::optional<std::uint64_t> client_number;  // from the connected event
    std::filesystem::path demos_folder;          // the data folder's demos folder
    std::vector<std::string> state_texts;        // the latest server text per state word
    std::deque<ReplaySegment> replay_segments;   // oldest first
    std::deque<FightSpan> fights;                // oldest first
    std::optional<DemoWriter> recording;
    std::filesystem::path recording_path;
    Instant recording_start{};  // record times are microseconds since it
    std::optional<UserCmd> last_recorded_input;
    Instant replay_origin{};           // replay time 0
    std::uint64_t keep_length_us = 0;  // replay time the buffer keeps; 0 = off
    std::uint64_t last_replay_record_time_us = 0;
    std::optional<UserCmd> last_replay_input;
    // Set when segments went before their time because the server's texts
    // passed the buffer's byte budget; cleared when the buffer empties.
    bool replay_cut_by_text_budget = false;
    bool autorecord_pending = false;  // start a recording at the next snapshot
    // The newest snapshot taken into the recording or the buffer. An older or
    // repeated one (a reordered datagram) is left out: a reader never stores
    // it, so a delta coded against it would name a base the reader lacks.
    std::optional<std::uint32_t> newest_snapshot_seq;
};

// Whole microseconds from `start` to `now`; 0 when now is earlier.
std::uint64_t microseconds_since(Instant now, Instant start);

// The state at start-up: the demos folder of the data folder, replay time 0
// at `now`, nothing recorded or buffered.
DemoState new_demo_state(Instant now);

// A fresh state that keeps the demos folder and the keep length, replay time
// 0 at `now`. An open recording is dropped without a message (its buffered
// bytes written once more, errors ignored); callers finish it first.
void reset_demo_state(DemoState& state, Instant now);

// The words whose latest server text a demo must start with.
bool is_state_word(std::string_view word);

// Keeps a server text whose first word is a state word: it replaces the kept
// text of the same first word, or is appended. A "scores+" continuation is
// kept after its "scores", which drops the continuations of the one before.
void keep_state_text(DemoState& state, std::string_view text);

// What a demo or replay starts with: the state texts in their order, then
// "client {}" when the client number is known.
std::vector<std::string> demo_start_texts(const DemoState& state);

// The local player's controls at one moment, as the main loop holds them.
struct HeldInput {
    float yaw = 0;
    float pitch = 0;
    bool forward = false;
    bool back = false;
    bool left = false;
    bool right = false;
    bool jump = false;
    bool crouch = false;
    bool attack = false;
    bool attack2 = false;
    bool jump_press = false;
    std::uint8_t weapon = 0;  // 0 lightning gun, 1 knife
};

// The input a demo records: no duration, full-scale movement bytes.
UserCmd recorded_input(const HeldInput& held);

}  // namespace varlo
