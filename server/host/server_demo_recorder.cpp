/*
 * Records the running game into one demo file at a time and reports trouble as console lines. A
 * pass of record_server_demo closes a file that is unwanted or full, starts another if allowed,
 * and appends a snapshot. Between passes, record_host_message adds texts and keeps some of them
 * even with no file open, because start_texts puts them at the head of the next file. Both paths
 * share recorder.open, which is set only once a file has its start records.
 */
#include "server/host/server_demo_recorder.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"
#include "server/host/host_messages.hpp"
#include "server/host/server_demo_files.hpp"
#include "server/host/server_demo_snapshot.hpp"

namespace varlo {
namespace {

constexpr std::array<std::string_view, 5> kept_words = {"map", "pmove", "scores", "netmode", "spectators"};

// Game time since the start, 0 when the clock is behind it.
std::uint64_t time_since(const GameTime& start, const GameTime& clock) {
    // Has to come before the subtraction, which is unsigned and would wrap to a huge time.
    if (clock <= start) return 0;
    return game_time_us(clock) - game_time_us(start);
}

// The span views the text's own storage, so the text has to outlive the write.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A file at 3599 seconds has room, one at 3600 has not. When game_time_between gives no value, the
// file stays open.
bool file_has_room(const OpenServerDemo& demo, const GameTime& clock) {
    const std::optional<GameTime> recorded = game_time_between(demo.start, clock);
    return !recorded || recorded->seconds < server_demo_file_seconds;
}

void hold_off_retries(ServerDemoRecorder& recorder, const GameTime& clock) {
    recorder.retry_at = game_time_after(clock, std::chrono::seconds(server_demo_retry_seconds));
}

// A failure at game second 100 blocks starts until the clock reads 160, and 160 itself is allowed.
// A retry time that has passed may stay set, since it no longer blocks.
bool may_start(const ServerDemoRecorder& recorder, const GameTime& clock) {
    return !recorder.retry_at || clock >= *recorder.retry_at;
}

// What a client replaying the file is first told: the map, the latest kept
// texts, and that it watches as a free-flying spectator.
std::vector<std::string> start_texts(const ServerDemoRecorder& recorder, std::string_view map_name) {
    std::vector<std::string> texts{map_message(map_name)};
    for (const std::string& kept : recorder.kept_texts) {
        // A kept map text may name an earlier map; the file's own comes first.
        if (!kept.starts_with("map ")) texts.push_back(kept);
    }
    texts.emplace_back("serverdemo");
    texts.push_back(spectator_message(true));
    texts.push_back(follow_message(std::nullopt));
    return texts;
}

// Stamps the texts with time 0, ahead of the snapshots, and stops at the first failure so that
// start_file can give up the file.
Status write_start_records(DemoWriter& writer, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        if (Status written = write_demo_record(writer, DemoRecordKind::text, 0, bytes_of(text)); !written) {
            return written;
        }
    }
    return {};
}

void delete_old_files(const ServerDemoRecorder& recorder, const Console& console,
                      std::chrono::system_clock::time_point wall_now, std::vector<std::string>& lines) {
    const float keep_days = console[recorder.keepdays_cvar].number;
    // Written as a negation so that a NaN setting keeps the old files too, as zero and negative
    // ones do.
    if (!(keep_days > 0)) return;
    for (const std::filesystem::path& path : delete_old_server_demos(recorder.folder, keep_days, wall_now)) {
        lines.push_back(
            fmt::format("server demo deleted (older than {} days): {}", format_f32(keep_days), path.string()));
    }
}

// recorder.open is assigned last, so each early return leaves it empty and sets a retry time, and
// the local writer ends with the call.
void start_file(ServerDemoRecorder& recorder, const GameState& game, const Console& console,
                std::string_view version_text, std::chrono::system_clock::time_point wall_now,
                std::vector<std::string>& lines) {
    delete_old_files(recorder, console, wall_now, lines);

    std::expected<NewServerDemoFile, ServerDemoFileError> file =
        create_server_demo_file(recorder.folder, wall_now, game.world.name);
    if (!file) {
        const ServerDemoFileError& failed = file.error();
        lines.push_back(fmt::format("server demo: can't create {}: {}", failed.path.string(), failed.error));
        hold_off_retries(recorder, game.clock);
        return;
    }
    Result<DemoWriter> writer = create_demo_writer(std::move(file->out), version_text);
    if (!writer) {
        lines.push_back(fmt::format("server demo: can't create {}: {}", file->path.string(), writer.error()));
        hold_off_retries(recorder, game.clock);
        return;
    }
    if (Status written = write_start_records(*writer, start_texts(recorder, game.world.name)); !written) {
        lines.push_back(fmt::format("server demo: can't write {}: {}", file->path.string(), written.error()));
        hold_off_retries(recorder, game.clock);
        return;
    }
    // Formatted before the next statement moves the path away.
    lines.push_back(fmt::format("server demo started: {}", file->path.string()));
    recorder.open = OpenServerDemo{.writer = std::move(*writer), .path = std::move(file->path), .start = game.clock};
}

void write_snapshot_record(ServerDemoRecorder& recorder, const GameState& game, std::span<const EntityState> entities,
                           std::vector<std::string>& lines) {
    OpenServerDemo& demo = *recorder.open;
    const Snapshot snapshot = server_demo_snapshot(game, entities);
    if (Status written = write_demo_snapshot(demo.writer, snapshot, time_since(demo.start, game.clock)); !written) {
        lines.push_back(fmt::format("server demo: can't write, stopped: {}", written.error()));
        // Destroys what demo refers to, so demo can't be used after this. The retry time then
        // keeps the next pass from opening another file at once.
        recorder.open.reset();
        hold_off_retries(recorder, game.clock);
    }
}

}  // namespace

std::optional<std::string> record_host_message(ServerDemoRecorder& recorder, const GameTime& clock,
                                               std::string_view text) {
    std::string_view word = first_word(text);
    if (word == "scores+") {
        // A continuation belongs to the kept "scores" just before it.
        recorder.kept_texts.emplace_back(text);
    } else if (std::ranges::find(kept_words, word) != kept_words.end()) {
        // A new "scores" also drops the continuations of the old one: with "map", "scores" and
        // "scores+" kept, only "map" remains and the new text goes after it.
        std::erase_if(recorder.kept_texts, [word](const std::string& kept) {
            const std::string_view kept_word = first_word(kept);
            return kept_word == word || (word == "scores" && kept_word == "scores+");
        });
        recorder.kept_texts.emplace_back(text);
    }
    // The text has been kept by now, so one that arrives between files still reaches the next.
    if (!recorder.open) return std::nullopt;
    Status written = write_demo_record(recorder.open->writer, DemoRecordKind::text,
                                       time_since(recorder.open->start, clock), bytes_of(text));
    if (!written) return fmt::format("server demo: can't write: {}", written.error());
    return std::nullopt;
}

std::vector<std::string> record_server_demo(ServerDemoRecorder& recorder, const GameState& game, const Console& console,
                                            std::span<const EntityState> entities, std::string_view version_text,
                                            std::chrono::system_clock::time_point wall_now) {
    std::vector<std::string> lines;
    const bool wanted = console[recorder.demos_cvar].number != 0 && !entities.empty();
    // Closing comes before starting so that one pass can do both: at 3600 seconds the old file is
    // finished, the next starts at the same clock, and its first snapshot gets time 0.
    if (recorder.open && (!wanted || !file_has_room(*recorder.open, game.clock))) {
        if (std::optional<std::string> line = finish_server_demo(recorder)) lines.push_back(std::move(*line));
    }
    if (!recorder.open && wanted && may_start(recorder, game.clock)) {
        start_file(recorder, game, console, version_text, wall_now, lines);
    }
    if (recorder.open) write_snapshot_record(recorder, game, entities, lines);
    return lines;
}

std::optional<std::string> finish_server_demo(ServerDemoRecorder& recorder) {
    if (!recorder.open) return std::nullopt;
    // Taken out of the recorder first, so that it holds no open file whether or not the final
    // write succeeds. The path stays in the local for the message.
    OpenServerDemo demo = std::move(*recorder.open);
    recorder.open.reset();
    if (Status finished = finish_demo_writer(std::move(demo.writer)); !finished) {
        return fmt::format("server demo {}: can't finish: {}", demo.path.string(), finished.error());
    }
    return fmt::format("server demo saved: {}", demo.path.string());
}

}  // namespace varlo
