#pragma once

// Recording what a server sends into a demo file of the demos folder: the
// file's name, its start, the snapshot and text records written while it is
// open, the end, and the `record` and `stop` commands. Every operation
// returns the line the caller prints. Entry points: new_demo_path,
// start_recording, finish_recording, stop_recording_on_error,
// write_input_record, record_snapshot_into_demo, record_text_into_demo,
// record_command, stop_command.
//
// Messages: "replays are off (cl_replays 0)", "can't record while watching a
// demo", "join a server first: demos record what the server sends",
// "already recording {} (stop first)", "can't use {} as a demo name
// (letters, numbers, - and _ only)", "a demo called {} already exists",
// "can't make {}: {}", "can't record to {}: {}", "recording {}",
// "recording stopped, can't write {}: {}", "demo saved: {}",
// "demo {} may be incomplete: {}", "not recording".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/demo_writer.hpp"
#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "platform/result.hpp"
#include "varlo/demo/demo_state.hpp"

namespace varlo {

// The path of a new demo file in the demos folder, or the message to print.
// With a name: the name without its trailing ".vdemo"s. Without one: the
// local date and time of `wall_now`, "_", the map of the state texts (or
// "nomap"), then the suffix. The folder is made, with its parents, when
// missing; an existing file is never chosen.
Result<std::filesystem::path> new_demo_path(const DemoState& state, std::optional<std::string_view> name,
                                            std::string_view suffix, WallTime wall_now);

// Starts a recording: the header with this build's version, the start texts
// at time 0. Returns "recording {}" or why not; a failure leaves nothing open.
std::string start_recording(DemoState& state, std::optional<std::string_view> name, Instant now, WallTime wall_now);

// Ends the open recording: "demo saved: {}" or "demo {} may be incomplete:
// {}"; none when nothing was recording.
std::optional<std::string> finish_recording(DemoState& state);

// With an error and an open recording: drops the recording and returns
// "recording stopped, can't write {}: {}". Otherwise none.
std::optional<std::string> stop_recording_on_error(DemoState& state, const Status& written);

// The payload of an input record: one command numbered 0 in an input
// message without antilag time or acknowledgement.
std::vector<std::uint8_t> input_record_payload(const UserCmd& command);

// The command as an input record at that time.
Status write_input_record(DemoWriter& writer, std::uint64_t time_us, const UserCmd& command);

// A decoded snapshot from the server into the open recording, at the
// microseconds since its start: in full at least once a second, else coded
// against the one before; then the local input when it changed since the
// last one written. Returns the stop message of a failed write.
std::optional<std::string> record_snapshot_into_demo(DemoState& state, const Snapshot& snapshot, const UserCmd& input,
                                                     Instant now);

// A server text into the open recording. Returns the stop message of a
// failed write.
std::optional<std::string> record_text_into_demo(DemoState& state, std::string_view text, Instant now);

// What the client is doing, as the `record` command checks it.
struct RecordConditions {
    bool replays_on = true;     // cl_replays is not 0
    bool demo_playing = false;  // a demo is the source of play
    bool connected = false;     // a server connection is made (connecting counts as not)
};

// The `record` command: the three checks in their order, then a recording
// named by the first argument (further ones are ignored). Returns the line to
// print.
std::string record_command(DemoState& state, std::span<const std::string> args, const RecordConditions& conditions,
                           Instant now, WallTime wall_now);

// The `stop` command: the finish message, or "not recording".
std::string stop_command(DemoState& state);

}  // namespace varlo
