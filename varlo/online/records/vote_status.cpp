/*
 * Reads a kick vote announcement into a status with an absolute end time, and answers from that
 * status what line to show, whether the keys work and what to send. Each announcement replaces the
 * status in the caller's VoteState, and the voted mark is worked out from the status it replaces.
 * A status that has run out stays stored: the notice and the keys compare its end with the `now`
 * they are given.
 */
#include "varlo/online/records/vote_status.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "common/decimal.hpp"

namespace varlo {

namespace {

constexpr std::size_t vote_field_count = 7;

// Exactly seven fields, empty ones counted; none otherwise.
std::optional<std::array<std::string_view, vote_field_count>> vote_fields(std::string_view text) {
    std::array<std::string_view, vote_field_count> fields;
    std::size_t count = 0;
    for (;;) {
        const std::size_t tab = text.find('\t');
        // Tested before the write: with a seventh TAB the eighth pass stops here instead of
        // writing past the array.
        if (count == vote_field_count) return std::nullopt;
        fields[count++] = text.substr(0, tab);
        // Must come before the cut below: npos + 1 wraps to 0, so the last field would be read
        // again until the array was full.
        if (tab == std::string_view::npos) break;
        text.remove_prefix(tab + 1);
    }
    if (count != vote_field_count) return std::nullopt;
    return fields;
}

// `now` plus the seconds, or none when the clock cannot hold the sum.
std::optional<Instant> checked_later(Instant now, std::uint64_t seconds) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Instant::max() - now).count();
    // A negative room is refused first, because the cast would turn it into a huge limit.
    if (room < 0 || seconds > static_cast<std::uint64_t>(room)) return std::nullopt;
    return now + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(seconds));
}

bool running(const VoteState& state, Instant now) { return state.status && now < state.status->end; }

}  // namespace

std::optional<VoteStatus> parse_vote_message(std::string_view text, const std::optional<VoteStatus>& previous,
                                             Instant now) {
    const auto fields = vote_fields(text);
    if (!fields || (*fields)[1].empty()) return std::nullopt;
    // For example "vote\t3\t30\t2\t1\t4\tAnn" gives target 3, an end 30 seconds after `now`, 2 yes
    // votes of 4 needed and the text "Ann".
    const std::optional<std::uint8_t> target = parse_unsigned<std::uint8_t>((*fields)[1]);
    const std::optional<std::uint64_t> seconds = parse_unsigned<std::uint64_t>((*fields)[2]);
    const std::optional<std::uint32_t> yes = parse_unsigned<std::uint32_t>((*fields)[3]);
    const std::optional<std::uint32_t> needed = parse_unsigned<std::uint32_t>((*fields)[5]);
    if (!target || !seconds || !yes || !needed) return std::nullopt;
    const std::optional<Instant> end = checked_later(now, *seconds);
    if (!end) return std::nullopt;
    VoteStatus status{.text = std::string((*fields)[6]),
                      .end = *end,
                      .yes = *yes,
                      .needed = *needed,
                      .voted = false,
                      .target = *target};
    // The end and the counts may differ, so a repeated announcement with a new yes count keeps the
    // mark.
    status.voted = previous && previous->target == status.target && previous->text == status.text && previous->voted;
    return status;
}

void handle_vote_message(VoteState& state, std::string_view text, Instant now) {
    // The old status is read to the end as `previous` before the assignment replaces it.
    state.status = parse_vote_message(text, state.status, now);
    // Whoever calls a vote has voted.
    if (state.status && state.own_kick_target == state.status->target) state.status->voted = true;
}

void handle_vote_end(VoteState& state) {
    state.status.reset();
    // If this stayed, a later vote called by somebody else about the same client number would
    // count as voted.
    state.own_kick_target.reset();
}

void remember_callvote_kick(VoteState& state, std::string_view argument) {
    state.own_kick_target = parse_unsigned<std::uint8_t>(argument);
}

std::optional<std::string> vote_notice(const VoteState& state, Instant now) {
    if (!running(state, now)) return std::nullopt;
    const VoteStatus& status = *state.status;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(status.end - now).count();
    // Rounds up: 1.2 s left shows 2 and exactly 2 s shows 2, so a running vote never shows 0.
    const auto seconds = (left + 999'999'999) / 1'000'000'000;
    return fmt::format("vote kick {}: {} of {} yes · {} · {} s", status.text, status.yes, status.needed,
                       status.voted ? "you voted" : "f1 yes · f2 no", seconds);
}

bool vote_keys_live(const VoteState& state, bool in_game, Instant now) {
    return in_game && running(state, now) && !state.status->voted;
}

std::optional<std::string_view> vote_key_command(const VoteState& state, bool in_game, std::string_view key,
                                                 Instant now) {
    if (!vote_keys_live(state, in_game, now)) return std::nullopt;
    if (key == "f1") return "vote yes";
    if (key == "f2") return "vote no";
    return std::nullopt;
}

VoteCommandResult vote_command(VoteState& state, VoteSource source, std::span<const std::string> arguments) {
    if (source == VoteSource::none || source == VoteSource::connecting) {
        return {.line = "not on a server: no vote is running", .send = std::nullopt};
    }
    if (arguments.empty() || (arguments.front() != "yes" && arguments.front() != "no")) {
        return {.line = "usage: vote yes | vote no", .send = std::nullopt};
    }
    VoteCommandResult result;
    if (source == VoteSource::connected) result.send = fmt::format("vote {}", arguments.front());
    // Set without waiting for the server, so the notice changes and the keys stop answering at
    // once; this also happens while a demo plays.
    if (state.status) state.status->voted = true;
    return result;
}

}  // namespace varlo
