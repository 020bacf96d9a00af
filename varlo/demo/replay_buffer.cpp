/*
 * Keeps recent play as encoded demo records in a queue of segments inside DemoState, and joins
 * those segments into a demo file on request. buffer_snapshot drives it: it opens a segment when
 * one is due, appends the snapshot and any changed input, tracks fights, then trims. buffer_text
 * only appends to the newest segment, so nothing is held before the first snapshot. Times in the
 * state count microseconds from replay_origin, while record times inside a segment count from its
 * delta_base_us. Saving leaves the state unchanged and copies the segments' bytes without encoding
 * them again.
 */
#include "varlo/demo/replay_buffer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/version_tag.hpp"
#include "game/demo_writer.hpp"
#include "platform/buffered_file_writer.hpp"
#include "varlo/demo/demo_recording.hpp"

namespace varlo {

namespace {

constexpr std::uint64_t us_per_second = 1'000'000;
constexpr float seconds_per_minute = 60;
constexpr std::string_view replay_text_budget_note =
    " (older play dropped: the server's texts passed the buffer's 8 MiB)";

// Views the text's own bytes without copying, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Gives 0 for a time before the base, where the unsigned subtraction would wrap to a huge number.
std::uint64_t since_base(std::uint64_t time_us, std::uint64_t base_us) {
    return time_us >= base_us ? time_us - base_us : 0;
}

// Must run before a record is appended, as it makes sure there is a newest segment. With a segment
// begun at 5,000,000 whose last record came at 5,990,000, a snapshot at 6,000,000 opens a new one
// with delta base 5,990,000, and its first record gets time 10,000.
void open_segment_if_due(DemoState& state, std::uint64_t now_us) {
    std::deque<ReplaySegment>& segments = state.replay_segments;
    if (!segments.empty() && now_us < segments.back().start_time_us + replay_segment_us) return;
    ReplaySegment segment;
    segment.start_texts = demo_start_texts(state);
    segment.start_time_us = now_us;
    // Counting from the last record of the segment before keeps the bytes of
    // the two one stream.
    segment.delta_base_us = segments.empty() ? now_us : state.last_replay_record_time_us;
    // Inputs are recorded only when they change, so a replay that starts here needs the one
    // already in force.
    segment.start_input = state.last_replay_input;
    for (const std::string& text : segment.start_texts) segment.text_bytes += text.size();
    segments.push_back(std::move(segment));
}

// Only the last span can be without an end, and that open end is what marks a fight as running.
// Snapshots with an opponent at 2 s and 3 s and without one at 4 s give a single span from 2 s to
// 4 s.
void follow_fights(DemoState& state, bool in_fight, std::uint64_t now_us) {
    std::deque<FightSpan>& fights = state.fights;
    const bool running = !fights.empty() && !fights.back().end_us;
    if (in_fight && !running) fights.push_back(FightSpan{now_us, std::nullopt});
    if (!in_fight && running) fights.back().end_us = now_us;
}

// Drops whole segments from the front, never the newest, while the texts
// held pass the budget.
void trim_texts_to_budget(DemoState& state) {
    std::deque<ReplaySegment>& segments = state.replay_segments;
    std::size_t held = 0;
    for (const ReplaySegment& segment : segments) held += segment.text_bytes;
    // Segments holding 5, 2 and 3 MiB of text add up to 10, so the first goes and the loop stops
    // at 5. The newest stays even when it passes the budget alone.
    while (segments.size() >= 2 && held > replay_text_budget) {
        held -= segments.front().text_bytes;
        segments.pop_front();
        state.replay_cut_by_text_budget = true;
    }
}

// The front segment goes only once the one after it is a full keep length old, so what remains
// still reaches back that far. With 10 s to keep and segments starting at 0, 1 and 2 s, the first
// is dropped at 11 s. Adding the keep length to the start, not subtracting it from now, avoids
// wrapping early in a session.
void trim(DemoState& state, std::uint64_t now_us) {
    std::deque<ReplaySegment>& segments = state.replay_segments;
    while (segments.size() >= 2 && now_us >= state.keep_length_us + segments[1].start_time_us) segments.pop_front();
    trim_texts_to_budget(state);
    // Read after both trims, so fights follow whichever of them dropped more. A fight that is
    // partly covered stays, and one still running ends the loop.
    const std::uint64_t oldest = segments.empty() ? now_us : segments.front().start_time_us;
    std::deque<FightSpan>& fights = state.fights;
    while (!fights.empty() && fights.front().end_us && *fights.front().end_us < oldest) fights.pop_front();
}

Status write_replay_file(DemoWriter& writer, const ReplaySegment& first, std::span<const ReplaySegment* const> saved) {
    // Time 0 keeps these records at the first segment's delta base, from which its raw bytes go on
    // counting.
    for (const std::string& text : first.start_texts) {
        if (Status written = write_demo_record(writer, DemoRecordKind::text, 0, bytes_of(text)); !written) {
            return written;
        }
    }
    if (first.start_input) {
        if (Status written = write_input_record(writer, 0, *first.start_input); !written) return written;
    }
    // The segments' records go in as they are: their deltas already count
    // from the record before them.
    for (const ReplaySegment* segment : saved) {
        if (Status written = writer.out.write(segment->records); !written) return written;
    }
    return {};
}

}  // namespace

// 2.5 minutes gives 150 s and so 150,000,000; 90 minutes is limited to 60 and gives 3,600,000,000.
// The last product is taken in double because floats of that size lie 256 apart.
std::uint64_t replay_keep_length(float cl_replays, float cl_replaybuffer) {
    if (cl_replays == 0) return 0;
    // NaN reads as off, like a value below the range.
    const float minutes = std::isnan(cl_replaybuffer) ? 0 : std::clamp(cl_replaybuffer, 0.0f, max_replay_minutes);
    const float seconds = minutes * seconds_per_minute;
    return saturating_cast<std::uint64_t>(static_cast<double>(seconds) * static_cast<double>(us_per_second));
}

// A shorter length other than 0 drops nothing here; the next buffer_snapshot trims to it.
void set_replay_keep_length(DemoState& state, std::uint64_t keep_length_us) {
    state.keep_length_us = keep_length_us;
    if (keep_length_us != 0) return;
    state.replay_segments.clear();
    state.fights.clear();
    state.replay_cut_by_text_budget = false;
}

void write_replay_record(ReplaySegment& segment, std::uint8_t kind, std::uint64_t time_us,
                         std::span<const std::uint8_t> payload) {
    // A reader stops at such a record, and with it every replay saved from
    // this segment.
    if (payload.size() > max_demo_payload) return;
    // The head is given the payload's size, so the payload must follow it directly.
    append_demo_record_head(segment.records, segment.last_record_time_us, kind, time_us, payload.size());
    segment.records.insert(segment.records.end(), payload.begin(), payload.end());
}

void buffer_snapshot(DemoState& state, const Snapshot& snapshot, const UserCmd& input, Instant now) {
    if (state.keep_length_us == 0) return;
    const std::uint64_t now_us = microseconds_since(now, state.replay_origin);
    open_segment_if_due(state, now_us);

    ReplaySegment& segment = state.replay_segments.back();
    const std::uint64_t time_us = since_base(now_us, segment.delta_base_us);
    // The baseline belongs to the segment, so no snapshot is encoded against one in an earlier
    // segment, and a replay can start at any segment still held.
    const std::vector<std::uint8_t> payload =
        next_demo_snapshot_payload(segment.baseline, segment.last_full_time_us, snapshot, time_us);
    write_replay_record(segment, static_cast<std::uint8_t>(DemoRecordKind::snapshot), time_us, payload);
    // With no input recorded yet the comparison is unequal, so the first input is written too.
    if (state.last_replay_input != input) {
        write_replay_record(segment, static_cast<std::uint8_t>(DemoRecordKind::input), time_us,
                            input_record_payload(input));
        state.last_replay_input = input;
    }
    state.last_replay_record_time_us = now_us;

    follow_fights(state, snapshot.opponent.has_value(), now_us);
    trim(state, now_us);
}

void buffer_text(DemoState& state, std::string_view text, Instant now) {
    if (state.replay_segments.empty()) return;
    const std::uint64_t now_us = microseconds_since(now, state.replay_origin);
    ReplaySegment& segment = state.replay_segments.back();
    const std::size_t before = segment.records.size();
    write_replay_record(segment, static_cast<std::uint8_t>(DemoRecordKind::text),
                        since_base(now_us, segment.delta_base_us), bytes_of(text));
    // Measured by growth, which counts the record's head as well and adds nothing for a text that
    // was left out.
    segment.text_bytes += segment.records.size() - before;
    state.last_replay_record_time_us = now_us;
    // A flood within one second stays in the newest segment; the budget is
    // kept as the texts come, not only at the next snapshot.
    trim_texts_to_budget(state);
}

std::string save_replay(const DemoState& state, std::uint64_t from_us, std::uint64_t to_us, std::string_view suffix,
                        WallTime wall_now) {
    const std::deque<ReplaySegment>& segments = state.replay_segments;
    if (segments.empty()) return "nothing to save";
    // The newest segment that starts at or before `from`, else the oldest.
    auto first = std::find_if(segments.rbegin(), segments.rend(),
                              [from_us](const ReplaySegment& s) { return s.start_time_us <= from_us; });
    // The base of a reverse iterator points one past its element, hence the step back. With
    // segments at 1, 2 and 3 s and a start of 2.5 s, this is the one at 2 s.
    const auto begin = first == segments.rend() ? segments.begin() : std::prev(first.base());
    // Happens for a fight whose segments buffer_text has dropped for the budget, since fights are
    // trimmed only at the next snapshot.
    if (begin->start_time_us > to_us) return "nothing to save";
    std::vector<const ReplaySegment*> saved;
    // Whole segments are taken, so the replay can run on past the end time to the end of the last
    // one.
    for (auto it = begin; it != segments.end() && (it == begin || it->start_time_us <= to_us); ++it) {
        saved.push_back(&*it);
    }

    Result<std::filesystem::path> path = new_demo_path(state, std::nullopt, suffix, wall_now);
    if (!path) return path.error();
    const auto refused = [&](const std::string& error) {
        return fmt::format("can't save {}: {}", path->string(), error);
    };
    Result<BufferedFileWriter> file = create_new_file(*path);
    if (!file) return refused(file.error());
    Result<DemoWriter> writer = create_demo_writer(std::move(*file), version_tag);
    if (!writer) return refused(writer.error());
    if (Status written = write_replay_file(*writer, *begin, saved); !written) return refused(written.error());
    // The success line waits for this step, because finishing the file can fail too.
    if (Status closed = finish_demo_writer(std::move(*writer)); !closed) return refused(closed.error());
    return fmt::format("replay saved: {}", path->string());
}

std::string savereplay_command(const DemoState& state, bool replays_on, WallTime wall_now) {
    if (!replays_on) return "replays are off (cl_replays 0)";
    if (state.replay_segments.empty()) {
        return state.keep_length_us == 0 ? "the replay buffer is off (cl_replaybuffer)" : "nothing to save yet";
    }
    const std::uint64_t from_us = state.replay_segments.front().start_time_us;
    const std::uint64_t to_us = state.last_replay_record_time_us;
    const std::uint64_t span_seconds = since_base(to_us, from_us) / us_per_second;
    // A span of 125,900,000 microseconds is cut to 125 s and gives "_last2m05s".
    const std::string suffix = fmt::format("_last{}m{:02}s", span_seconds / 60, span_seconds % 60);
    std::string line = save_replay(state, from_us, to_us, suffix, wall_now);
    if (state.replay_cut_by_text_budget) line += replay_text_budget_note;
    return line;
}

std::string savefight_command(const DemoState& state, bool replays_on, WallTime wall_now) {
    if (!replays_on) return "replays are off (cl_replays 0)";
    if (state.fights.empty()) {
        return state.keep_length_us == 0 ? "the replay buffer is off (cl_replaybuffer)"
                                         : "no fight in the replay buffer";
    }
    // Searched from the back: with one fight from 10 to 14 s and another running since 20 s, the
    // first is saved.
    auto ended = std::find_if(state.fights.rbegin(), state.fights.rend(),
                              [](const FightSpan& fight) { return fight.end_us.has_value(); });
    const FightSpan& fight = ended != state.fights.rend() ? *ended : state.fights.back();
    return save_replay(state, fight.start_us, fight.end_us.value_or(state.last_replay_record_time_us), "_fight",
                       wall_now);
}

}  // namespace varlo
