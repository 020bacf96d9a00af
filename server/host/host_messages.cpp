/*
 * Turns host and game state into the text lines clients receive. Most builders only put a leading
 * word before their fields; the work lies in the score and spectator lists, which must stay within
 * one reliable message. score_rows gathers the rows from the game's player records, the host's
 * client records and the connection table, and append_score_row writes each one for both
 * scores_message and scores_messages. The two differ when space runs out: the first stops, the
 * second opens another message. Separators inside names are turned into spaces where a name could
 * otherwise split a row or a field.
 */
#include "server/host/host_messages.hpp"

#include <algorithm>
#include <limits>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "common/text.hpp"
#include "net/connection.hpp"
#include "server/host/spectating.hpp"

namespace varlo {
namespace {

// Swaps byte for byte, so the length stays the same. The callers replace only TAB and line feed,
// which never occur inside a multi-byte UTF-8 character.
std::string with_spaces_for(std::string_view text, std::string_view replaced) {
    std::string out(text);
    std::ranges::replace_if(out, [replaced](char c) { return replaced.find(c) != std::string_view::npos; }, ' ');
    return out;
}

// Whole seconds from `from` to `to`; 0 when `to` is earlier.
std::uint32_t whole_seconds_between(const GameTime& from, const GameTime& to) {
    if (to <= from) return 0;
    std::uint64_t seconds = to.seconds - from.seconds;
    // Borrows a second when the fraction has not come round yet: from 10 s 900,000,000 ns to 12 s
    // 100,000,000 ns is 2 - 1 = 1 whole second. This cannot go below zero, because the check above
    // has ruled out equal seconds with fewer nanoseconds.
    if (to.nanoseconds < from.nanoseconds) --seconds;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max()));
}

// Appends each piece while the text stays within one reliable message; the
// first piece that does not fit ends the list, so no later one skips ahead.
std::string joined_within_limit(std::string head, const std::vector<std::string>& pieces) {
    for (const std::string& piece : pieces) {
        // A text of exactly the limit still fits. Pieces bring their own separator, so stopping
        // here never leaves a dangling one.
        if (head.size() + piece.size() > max_reliable_message_size) break;
        head += piece;
    }
    return head;
}

// Appends the row as format_score_row gives it.
void append_score_row(std::string& text, const ScoreRow& row) {
    // Written in place with the formats parsed at compile time: the
    // periodic broadcast writes a row per player every second, and more
    // often while players frag.
    const auto out = std::back_inserter(text);
    fmt::format_to(out, FMT_COMPILE("{}\t{}\t{}\t{}\t{}\t{}\t{}\t"), row.slot, row.frags, row.deaths, row.lg_shots,
                   row.lg_hits, row.seconds, row.ping);
    if (row.rating) {
        fmt::format_to(out, FMT_COMPILE("{}:{}:{}"), row.rating->number, row.rating->provisional ? 1 : 0,
                       row.rating->tier);
    } else {
        // A dash holds the place of a missing rating, and likewise of a missing steam id below, so
        // the later fields keep their positions.
        text += '-';
    }
    text += '\t';
    // Written as it stands: the row's name must already be free of TABs and line feeds, which
    // score_rows ensures through score_row_name.
    text += row.name;
    text += '\t';
    if (row.steam_id) {
        fmt::format_to(out, FMT_COMPILE("{}"), *row.steam_id);
    } else {
        text += '-';
    }
    text += '\t';
    text += format_sens(row.sens);
}

}  // namespace

std::string map_message(std::string_view world_name) { return fmt::format("map {}", world_name); }

std::string pmove_message(const MoveParams& params) { return fmt::format("pmove {}", format_move_params(params)); }

std::string netmode_message(NetMode netmode) {
    // Every mode other than source is sent as "q3".
    return fmt::format("netmode {}", netmode == NetMode::source ? "source" : "q3");
}

std::string mode_message(std::string_view preset_name) { return fmt::format("mode {}", preset_name); }

std::string spawn_message(float yaw) { return fmt::format("spawn {}", format_f32(yaw)); }

std::string frag_message(std::string_view weapon, std::string_view fragger, std::string_view fragged) {
    return fmt::format("frag\t{}\t{}\t{}", weapon, with_spaces_for(fragger, "\t"), with_spaces_for(fragged, "\t"));
}

std::string bodygone_message(std::uint64_t client, float x, float y, float z) {
    return fmt::format("bodygone\t{}\t{}\t{}\t{}", client, format_f32(x), format_f32(y), format_f32(z));
}

std::string print_message(std::string_view text) { return fmt::format("print {}", text); }

std::string follow_message(std::optional<std::uint64_t> target) {
    // Client numbers start at 0, so "follow 0" is a real target and free flight needs a mark that
    // is not a number.
    if (!target) return "follow -";
    return fmt::format("follow {}", *target);
}

std::string spectator_message(bool spectating) { return spectating ? "spectator 1" : "spectator 0"; }

std::string format_chat_message(std::string_view name, std::string_view text) {
    // With the name cleaned, the first TAB is sure to be the one between name and text. The text
    // itself is passed on unchanged.
    return fmt::format("chat {}\t{}", with_spaces_for(name, "\t\n"), text);
}

// Takes a finished chat message and puts "spec" right against it, without a space: "chat ann\thi"
// becomes "specchat ann\thi".
std::string specchat_message(std::string_view chat_message) { return fmt::format("spec{}", chat_message); }

std::string vote_message(std::uint64_t target, std::uint64_t seconds_left, std::uint64_t yes, std::uint64_t no,
                         std::uint64_t needed, std::string_view target_name) {
    return fmt::format("vote\t{}\t{}\t{}\t{}\t{}\t{}", target, seconds_left, yes, no, needed, target_name);
}

std::string voteend_message(bool passed) { return passed ? "voteend passed" : "voteend failed"; }

std::string view_message(float yaw, float pitch) {
    return fmt::format("view {} {}", format_f32(yaw), format_f32(pitch));
}

std::string config_message(std::string_view part, std::string_view chunk, std::string_view sender_name) {
    return fmt::format("config {} {} {}", part, chunk, sender_name);
}

std::string rankedhere_message(bool ranked_here) { return ranked_here ? "rankedhere 1" : "rankedhere 0"; }

std::string rating_message(double change) {
    // A zero change (of either sign) carries no minus sign.
    if (change == 0) change = 0;
    std::string text = fmt::format("{:.2f}", change);
    // Small losses round to a signed zero: -0.004 is formatted as "-0.00" and sent as "0.00",
    // while -0.006 stays "-0.01".
    if (text == "-0.00") text = "0.00";
    return fmt::format("rating {}", text);
}

std::string broadcast_message(std::string_view announcement) { return fmt::format("broadcast {}", announcement); }

std::string score_row_name(std::string_view name) { return with_spaces_for(name, "\t\n"); }

std::vector<ScoreRow> score_rows(const Host& host, const GameState& game) {
    std::vector<ScoreRow> rows;
    // The two lists are indexed by the same slot number but may differ in length, so only the
    // slots present in both are visited.
    std::size_t slots = std::min(host.slot_count(), game.players.size());
    rows.reserve(slots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const std::optional<Player>& record = game.players[slot];
        const std::optional<std::string>& name = host.clients[slot].name;
        // A slot needs both a player record and a client name; one without the other yields no
        // row.
        if (!record || !name) continue;
        rows.push_back(ScoreRow{
            .slot = static_cast<std::uint8_t>(slot),
            .frags = record->frags,
            .deaths = record->deaths,
            .lg_shots = record->lg_shots,
            .lg_hits = record->lg_hits,
            .seconds = whole_seconds_between(record->join_time, game.clock),
            .ping = static_cast<std::uint32_t>(std::min<std::uint64_t>(srtt_ms(host.net, slot).value_or(0),
                                                                       std::numeric_limits<std::uint32_t>::max())),
            .rating = record->rating,
            .name = score_row_name(*name),
            .steam_id = host.clients[slot].sign_in,
            .sens = host.clients[slot].sens.value_or(SensUnshared{}),
        });
    }
    return rows;
}

std::string format_score_row(const ScoreRow& row) {
    std::string text;
    append_score_row(text, row);
    return text;
}

std::string scores_message(const std::vector<ScoreRow>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const ScoreRow& row : rows) lines.push_back("\n" + format_score_row(row));
    return joined_within_limit("scores", lines);
}

std::vector<std::string> scores_messages(const std::vector<ScoreRow>& rows) {
    // Starts with a bare "scores", so an empty row list still produces one message.
    std::vector<std::string> messages{"scores"};
    std::string line;
    for (const ScoreRow& row : rows) {
        line.assign(1, '\n');
        append_score_row(line, row);
        // Rows are never split: one that would overflow the current message goes whole into a new
        // "scores+" message, and the rows after it follow there, which keeps their order.
        if (messages.back().size() + line.size() > max_reliable_message_size) {
            // A row too long even for a fresh continuation is skipped before that message is
            // opened, so no empty or over-long "scores+" is produced.
            if (std::string_view("scores+").size() + line.size() > max_reliable_message_size) continue;
            messages.emplace_back("scores+");
        }
        messages.back() += line;
    }
    return messages;
}

std::string spectators_message(const Host& host) {
    std::vector<std::string> names;
    NextSpectatorName cursor(host, 0, host.slot_count());
    while (std::optional<std::string> name = cursor.next()) names.push_back("\t" + *name);
    return joined_within_limit("spectators", names);
}

}  // namespace varlo
