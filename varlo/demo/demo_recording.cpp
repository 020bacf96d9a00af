/*
 * Writes the one demo that a DemoState can hold open: a header, the start texts at time 0, then
 * snapshot, input and text records timed from recording_start. start_recording finishes that
 * beginning before it puts the writer in the state, and from then on a value in state.recording is
 * what marks a recording as open; the record functions do nothing without it. A failed write goes
 * through stop_recording_on_error, which drops the writer, so the failure is told once.
 * finish_recording closes the file and tells whether that worked.
 */
#include "varlo/demo/demo_recording.hpp"

#include <system_error>
#include <utility>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "platform/buffered_file_writer.hpp"
#include "platform/local_time.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo {

namespace {

// The space belongs to the match, so a text such as "maplist a" is not taken for the map text.
constexpr std::string_view map_text_start = "map ";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives everything after "map ", not just one word. The view points into the kept text, so it
// holds only while state_texts is unchanged.
std::string_view map_of(const DemoState& state) {
    for (const std::string& text : state.state_texts) {
        if (text.starts_with(map_text_start)) return std::string_view(text).substr(map_text_start.size());
    }
    return "nomap";
}

// Anything at the path, a dangling link too, takes the name.
bool name_taken(const std::filesystem::path& path) {
    // With the error code the check does not throw; a path whose status can't be read counts as
    // free.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

Result<std::filesystem::path> new_demo_path(const DemoState& state, std::optional<std::string_view> name,
                                            std::string_view suffix, WallTime wall_now) {
    // "duel.vdemo.vdemo" gives the stem "duel". The suffix goes into the automatic name only.
    const std::string stem =
        name ? std::string(strip_demo_extension(*name))
             : fmt::format("{}_{}{}", fmt::format("{:%Y-%m-%d_%H-%M-%S}", local_time(wall_now)), map_of(state), suffix);
    // Checked for automatic names too, since the map comes from server text: a map "a/b" is
    // refused here instead of leading into another folder. The dot rules out ".." and "v1.2". This
    // comes before the folder is made, so a refused name creates nothing.
    if (stem.empty() || stem.find_first_of("./:\\") != std::string::npos) {
        return failure(fmt::format("can't use {} as a demo name (letters, numbers, - and _ only)", stem));
    }
    std::filesystem::path path = state.demos_folder / (stem + ".vdemo");
    if (name_taken(path)) return failure(fmt::format("a demo called {} already exists", stem));
    std::error_code made;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(state.demos_folder, made);
    if (made) return failure(fmt::format("can't make {}: {}", state.demos_folder.string(), made.message()));
    return path;
}

std::string start_recording(DemoState& state, std::optional<std::string_view> name, Instant now, WallTime wall_now) {
    if (state.recording) return fmt::format("already recording {} (stop first)", state.recording_path.string());
    Result<std::filesystem::path> path = new_demo_path(state, name, "", wall_now);
    if (!path) return path.error();
    const auto refused = [&](const std::string& error) {
        return fmt::format("can't record to {}: {}", path->string(), error);
    };

    Result<BufferedFileWriter> file = create_new_file(*path);
    if (!file) return refused(file.error());
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), version_tag);
    if (!writer) return refused(writer.error());
    for (const std::string& text : demo_start_texts(state)) {
        // The writer is dropped on the way out, which closes the file.
        if (Status written = write_demo_record(*writer, DemoRecordKind::text, 0, bytes_of(text)); !written) {
            return refused(written.error());
        }
    }
    // The state changes only now, after every start text is written, so each earlier return leaves
    // it without a recording. The path is moved last because the refusal messages read it.
    state.recording = std::move(*writer);
    state.recording_path = std::move(*path);
    state.recording_start = now;
    // An empty value equals no input, so the first snapshot is followed by an input record even if
    // the controls are at rest.
    state.last_recorded_input.reset();
    return fmt::format("recording {}", state.recording_path.string());
}

std::optional<std::string> finish_recording(DemoState& state) {
    if (!state.recording) return std::nullopt;
    // Moving the writer out leaves the optional engaged, so it must also be reset. That happens
    // before the close is judged: a failed close still ends the recording. recording_path stays
    // for the message.
    DemoWriter writer = std::move(*state.recording);
    state.recording.reset();
    if (Status closed = finish_demo_writer(std::move(writer)); !closed) {
        return fmt::format("demo {} may be incomplete: {}", state.recording_path.string(), closed.error());
    }
    return fmt::format("demo saved: {}", state.recording_path.string());
}

std::optional<std::string> stop_recording_on_error(DemoState& state, const Status& written) {
    // A successful status is accepted, so callers can pass a write's result straight in.
    if (written || !state.recording) return std::nullopt;
    state.recording.reset();
    return fmt::format("recording stopped, can't write {}: {}", state.recording_path.string(), written.error());
}

std::vector<std::uint8_t> input_record_payload(const UserCmd& command) {
    InputMessage message;
    message.commands.push_back(NumberedCmd{0, command});
    return write_input_message(message);
}

Status write_input_record(DemoWriter& writer, std::uint64_t time_us, const UserCmd& command) {
    return write_demo_record(writer, DemoRecordKind::input, time_us, input_record_payload(command));
}

std::optional<std::string> record_snapshot_into_demo(DemoState& state, const Snapshot& snapshot, const UserCmd& input,
                                                     Instant now) {
    if (!state.recording) return std::nullopt;
    const std::uint64_t time_us = microseconds_since(now, state.recording_start);
    if (Status written = write_demo_snapshot(*state.recording, snapshot, time_us); !written) {
        // Returns at once, because state.recording is empty after this and the input write below
        // would dereference it.
        return stop_recording_on_error(state, written);
    }
    // With inputs A, A, B over three snapshots, input records follow the first and the third. The
    // last input is updated only after its write succeeded.
    if (state.last_recorded_input == input) return std::nullopt;
    if (Status written = write_input_record(*state.recording, time_us, input); !written) {
        return stop_recording_on_error(state, written);
    }
    state.last_recorded_input = input;
    return std::nullopt;
}

std::optional<std::string> record_text_into_demo(DemoState& state, std::string_view text, Instant now) {
    if (!state.recording) return std::nullopt;
    const std::uint64_t time_us = microseconds_since(now, state.recording_start);
    return stop_recording_on_error(state,
                                   write_demo_record(*state.recording, DemoRecordKind::text, time_us, bytes_of(text)));
}

std::string record_command(DemoState& state, std::span<const std::string> args, const RecordConditions& conditions,
                           Instant now, WallTime wall_now) {
    if (!conditions.replays_on) return "replays are off (cl_replays 0)";
    if (conditions.demo_playing) return "can't record while watching a demo";
    if (!conditions.connected) return "join a server first: demos record what the server sends";
    std::optional<std::string_view> name;
    // Without an argument the name stays empty and new_demo_path builds one from the time and the
    // map.
    if (!args.empty()) name = args.front();
    return start_recording(state, name, now, wall_now);
}

std::string stop_command(DemoState& state) { return finish_recording(state).value_or("not recording"); }

}  // namespace varlo
