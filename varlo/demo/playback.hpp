#pragma once

// Watching a demo: the whole file read once, checked and measured, then a
// clock that the main loop moves every frame by the real time passed times
// the speed, turning each record whose time has come into the events a
// server connection would yield (server texts as reliable messages,
// snapshots re-encoded in full as unreliable data). Seeking reads the shared
// bytes again from the start and delivers only the state texts and the last
// 100 ms of snapshots before the target. Also the main loop's estimate of
// the server clock, which a playing demo feeds through its virtual instant.
// Entry points: open_demo, step_playback, apply_demo_record, seek_demo,
// server_clock_us. "now" is always passed in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/move_records.hpp"
#include "net/net_event.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo {

inline constexpr float min_demo_speed = 0.05f;
inline constexpr float max_demo_speed = 16.0f;

// The demo being watched.
struct Playback {
    // The player who recorded the demo, from the latest "client" text; none
    // for a server demo and after a "client" text without a number.
    std::optional<std::uint64_t> recording_client;
    std::string name;                          // the file stem of the demo's path
    DemoReader reader;                         // positioned after the last record read
    std::vector<NetEvent> event_queue;         // only reliable messages and unreliable data
    std::optional<std::string> map;            // of the latest "map" text passed on
    std::optional<DemoRecord> pending_record;  // read ahead, its time not come yet
    // Moves forward by exactly the demo time played: the main loop's "now"
    // for its snapshot clock while the demo plays.
    Instant virtual_instant{};
    std::optional<Instant> last_frame_instant;  // none after opening and after a seek
    DemoBytes data;                             // the whole file, for the readers of seeks
    std::uint64_t length_us = 0;                // the time of the last record
    std::uint64_t current_time_us = 0;          // 0 to length_us
    std::optional<UserCmd> recorded_input;      // the latest input record
    float speed = 1.0f;                         // min_demo_speed to max_demo_speed
    bool paused = false;
    // Set when a record failed to read during play: the reader's position is
    // then past a broken record, so nothing more is taken until a seek.
    bool reader_failed = false;
};

// Opens the demo a typed name stands for: the file read whole, its header
// checked against `build_version`, every record read once to learn the
// length. Failures: "can't open {path}: {system text}", "{name}: {reader
// text}", and for a demo of another version "{name} was recorded with
// version {v}; this game is {build}, and that version isn't installed
// (control panel: version picker)".
Result<Playback> open_demo(std::string_view name, Instant now, std::string_view build_version);

// The per-frame step: the clock moves by the time since the last step
// times the speed (nothing while paused, never past the length), and every
// record due by then is applied. Returns the events for this frame in
// order, the ones queued by a seek first. A record that fails to read ends
// the taking of records quietly.
std::vector<NetEvent> step_playback(Playback& playback, Instant now);

// One due record: a snapshot as a full snapshot message, a text as a
// reliable message (a "map" text naming the map already loaded dropped, a
// "client" text kept as the recording client and not passed on), an input
// as the recorded input.
void apply_demo_record(Playback& playback, DemoRecord record, std::vector<NetEvent>& queue);

// Moves the playback to `target_us` (limited to the length) by reading from
// the start: the last state text of each state word, the latest input and
// the snapshots of the last 100 ms before the target are queued for the next
// step, anything queued before is dropped, and the first record after the
// target waits. The main loop then starts its snapshot ring, prediction and
// interpolation afresh. When the header no longer reads nothing changes.
void seek_demo(Playback& playback, std::uint64_t target_us);

// The main loop's estimate of the server's clock: set from a snapshot as its
// time in seconds at a reference instant.
struct ServerClock {
    double base_seconds = 0;
    Instant reference{};
};

// base + (now - reference, 0 when now is earlier) - delay (0 when negative),
// at least 0, in whole microseconds; the largest count for a value beyond
// the range; none when the clock was never set.
std::optional<std::uint64_t> server_clock_us(const std::optional<ServerClock>& clock, Instant now,
                                             double delay_seconds);

}  // namespace varlo
