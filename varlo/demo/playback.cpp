/*
 * Plays a demo held in memory as a stream of NetEvents, so its texts and snapshots reach the main
 * loop in the form of network messages. open_demo reads the records once for errors and length;
 * step_playback then advances current_time_us and hands out what is due through apply_demo_record.
 * The reader runs one record ahead, and that record waits in pending_record. seek_demo rereads
 * from the header to the target, replaces reader, time and pending record together, and leaves its
 * events in event_queue for the next step.
 */
#include "varlo/demo/playback.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "common/decimal.hpp"
#include "common/numeric.hpp"
#include "common/text.hpp"

namespace varlo {

namespace {

// The texts a seek keeps, the latest of each first word: what the main loop
// needs to show the world as it stood at the target.
constexpr std::array<std::string_view, 10> seek_state_words = {
    "map", "pmove", "client", "scores", "follow", "netmode", "spectator", "rankedhere", "spectators", "serverdemo"};
// Rows of a scoreboard too long for one message, continuing the "scores"
// text before them; kept with it, or a seek would lose those players.
constexpr std::string_view scores_continuation = "scores+";

// Snapshots a seek delivers: those this close before the target.
constexpr std::uint64_t seek_snapshot_window_us = 100'000;

// Steps by whole decoded characters, so white space of several bytes is skipped too. A text of
// nothing but white space gives an empty view.
std::string_view skip_white_space(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const DecodedChar c = decode_utf8_at(text, at);
        if (!is_white_space(c.code_point)) break;
        at += c.length;
    }
    return text.substr(at);
}

// The first two words of a text split at Unicode white space; empty when
// missing.
struct LeadingWords {
    std::string_view first;
    std::string_view second;
};

// "  map arena x" gives "map" and "arena". Leading space is skipped first so that the length of
// the first word is also its end in rest. Both views point into the text, which must outlive them.
LeadingWords leading_words(std::string_view text) {
    LeadingWords words;
    std::string_view rest = skip_white_space(text);
    words.first = first_word(rest);
    rest = skip_white_space(rest.substr(words.first.size()));
    words.second = first_word(rest);
    return words;
}

NetEvent reliable_text(std::string_view text) {
    return NetEvent::Reliable{std::vector<std::uint8_t>(text.begin(), text.end())};
}

// Unlike keep_state_text, this moves a replaced text to the end, so the list follows the order of
// the latest arrivals. A new "scores" also removes the old continuations: "scores a", "scores+ b",
// "map m", "scores c" leaves "map m", "scores c".
void remember_state_text(std::vector<std::string>& texts, const std::string& text) {
    const std::string_view word = leading_words(text).first;
    if (word == scores_continuation) {
        texts.push_back(text);
        return;
    }
    if (std::ranges::find(seek_state_words, word) == seek_state_words.end()) return;
    std::erase_if(texts, [word](const std::string& kept) {
        const std::string_view kept_word = leading_words(kept).first;
        return kept_word == word || (word == "scores" && kept_word == scores_continuation);
    });
    texts.push_back(text);
}

}  // namespace

Result<Playback> open_demo(std::string_view name, Instant now, std::string_view build_version) {
    const std::string_view bare = strip_demo_extension(name);
    const std::filesystem::path path = demo_path_for_name(bare);
    std::string stem = path.stem().string();
    // The stem names the demo in messages and in playback.name: "clips/duel.vdemo" becomes "duel".
    // The typed name stands in when nothing is left.
    if (stem.empty()) stem = std::string(name);

    Result<DemoBytes> data = read_demo_bytes(path);
    if (!data) return failure(fmt::format("can't open {}: {}", path.string(), data.error()));
    // Passes a copy of the shared pointer, so the bytes remain for playback.data, from which seeks
    // start again.
    Result<DemoReader> header = read_demo_header(*data);
    if (!header) return failure(fmt::format("{}: {}", stem, header.error()));
    if (header->version != build_version) {
        return failure(fmt::format(
            "{} was recorded with version {}; this game is {}, and that version isn't installed (control panel: "
            "version picker)",
            stem, header->version, build_version));
    }

    // The length is learned by reading every record once; any broken record
    // refuses the demo, so play never meets one.
    DemoReader first_pass = *header;
    std::uint64_t length_us = 0;
    for (;;) {
        Result<std::optional<DemoRecord>> next = read_demo_record(first_pass);
        if (!next) return failure(fmt::format("{}: {}", stem, next.error()));
        if (!*next) break;
        // Ends as the time of the last record; a demo without records has length 0.
        length_us = (*next)->time_us;
    }

    Playback playback;
    playback.name = std::move(stem);
    playback.reader = std::move(*header);
    playback.data = std::move(*data);
    playback.length_us = length_us;
    playback.virtual_instant = now;
    return playback;
}

std::vector<NetEvent> step_playback(Playback& playback, Instant now) {
    const std::chrono::nanoseconds elapsed =
        playback.last_frame_instant ? time_since(now, *playback.last_frame_instant) : std::chrono::nanoseconds(0);
    // Updated while paused too, so resuming does not jump over the time spent in the pause.
    playback.last_frame_instant = now;

    if (!playback.paused) {
        // Nanoseconds times speed, divided by 1000, is demo microseconds: a 16 ms frame at speed
        // 0.5 asks for 8000.
        const double wanted_us = static_cast<double>(elapsed.count()) * static_cast<double>(playback.speed) / 1000.0;
        // current_time_us must not pass length_us, or this unsigned difference would wrap. With
        // 5000 left, a wish for 8000 advances 5000, and the virtual clock stops at the end with
        // it.
        const std::uint64_t room_us = playback.length_us - playback.current_time_us;
        const std::uint64_t advance_us = std::min(saturating_cast<std::uint64_t>(wanted_us), room_us);
        playback.current_time_us += advance_us;
        playback.virtual_instant = saturating_later(playback.virtual_instant, std::chrono::microseconds(advance_us));
    }

    // Events left by a seek go out first, before later records, and even while paused, so a seek
    // shows at once.
    std::vector<NetEvent> events = std::exchange(playback.event_queue, {});
    for (;;) {
        if (!playback.pending_record) {
            // A failed read is not tried again, because the reader has already moved past the
            // broken record's head.
            if (playback.reader_failed) break;
            Result<std::optional<DemoRecord>> next = read_demo_record(playback.reader);
            if (!next) {
                playback.reader_failed = true;
                break;
            }
            if (!*next) break;
            playback.pending_record = std::move(**next);
        }
        // A record timed exactly at the current time is due. A later one stays pending, since the
        // reader can't step back to it.
        if (playback.pending_record->time_us > playback.current_time_us) break;
        DemoRecord due = std::move(*playback.pending_record);
        playback.pending_record.reset();
        apply_demo_record(playback, std::move(due), events);
    }
    return events;
}

// Snapshots and most texts become events, while inputs and client numbers are stored in the
// playback for others to read. A bare "map" or "client" without a second word passes through as
// ordinary text.
void apply_demo_record(Playback& playback, DemoRecord record, std::vector<NetEvent>& queue) {
    if (auto* snapshot = std::get_if<Snapshot>(&record.content)) {
        // In full, so the main loop decodes it whatever its ring holds.
        queue.push_back(NetEvent::Unreliable{write_snapshot(*snapshot, nullptr)});
        return;
    }
    if (auto* input = std::get_if<UserCmd>(&record.content)) {
        playback.recorded_input = *input;
        return;
    }
    const std::string& text = std::get<std::string>(record.content);
    const LeadingWords words = leading_words(text);
    if (words.first == "map" && !words.second.empty()) {
        // A repeat of the current map is not sent on, so a seek within one map does not announce
        // it again.
        if (playback.map == words.second) return;
        playback.map = std::string(words.second);
    } else if (words.first == "client" && !words.second.empty()) {
        const std::optional<std::uint64_t> number = parse_unsigned<std::uint64_t>(words.second);
        // A number that can't be parsed clears the recording client.
        playback.recording_client = number;
        return;
    }
    queue.push_back(reliable_text(text));
}

// Rereads from the start, because snapshots are coded against earlier ones and can't be decoded
// from the middle. The shared bytes make this a matter of decoding, without reading the file
// again.
void seek_demo(Playback& playback, std::uint64_t target_us) {
    Result<DemoReader> reader = read_demo_header(playback.data);
    if (!reader) return;
    // The old pending record belongs to the old reader position. It is dropped only once the new
    // reader exists, so a failed header leaves the playback as it was.
    playback.pending_record.reset();
    target_us = std::min(target_us, playback.length_us);

    std::vector<std::string> texts;
    std::deque<DemoRecord> snapshots;
    bool failed = false;
    for (;;) {
        Result<std::optional<DemoRecord>> next = read_demo_record(*reader);
        if (!next) {
            failed = true;
            break;
        }
        if (!*next) break;
        DemoRecord& record = **next;
        if (record.time_us > target_us) {
            // Already read from the new reader, so it must be kept or play would skip it.
            playback.pending_record = std::move(record);
            break;
        }
        if (const auto* text = std::get_if<std::string>(&record.content)) {
            remember_state_text(texts, *text);
        } else if (const auto* input = std::get_if<UserCmd>(&record.content)) {
            playback.recorded_input = *input;
        } else {
            // The window is measured back from the newest snapshot read, so one survives even
            // after a long gap. With snapshots at 0, 50000, 120000 and 160000, the last two
            // remain.
            while (!snapshots.empty() && snapshots.front().time_us + seek_snapshot_window_us < record.time_us) {
                snapshots.pop_front();
            }
            snapshots.push_back(std::move(record));
        }
    }

    playback.reader = std::move(*reader);
    playback.reader_failed = failed;
    playback.current_time_us = target_us;
    // The next step then counts no elapsed time and begins exactly at the target.
    playback.last_frame_instant.reset();

    std::vector<NetEvent> queue;
    // Texts go before the snapshots, so the map and the other state are known when the first
    // snapshot arrives.
    for (std::string& text : texts) {
        apply_demo_record(playback, DemoRecord{.time_us = target_us, .content = std::move(text)}, queue);
    }
    for (DemoRecord& snapshot : snapshots) apply_demo_record(playback, std::move(snapshot), queue);
    playback.event_queue = std::move(queue);
}

// Base 12.5 s, 0.25 s since the reference and a delay of 0.5 s give 12250000. A negative delay
// counts as 0, and a result before zero becomes 0, which keeps the unsigned value in range.
std::optional<std::uint64_t> server_clock_us(const std::optional<ServerClock>& clock, Instant now,
                                             double delay_seconds) {
    if (!clock) return std::nullopt;
    const double since_reference = std::chrono::duration<double>(time_since(now, clock->reference)).count();
    const double delay = delay_seconds > 0 ? delay_seconds : 0;
    const double seconds = std::max(clock->base_seconds + since_reference - delay, 0.0);
    return saturating_cast<std::uint64_t>(seconds * 1'000'000.0);
}

}  // namespace varlo
