#pragma once

// The texts of the host's messages to clients, one builder per message.
// Entry points: the *_message builders, score_rows, format_score_row.
// Builders are pure: no globals, clock or network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "server/sim/game_state.hpp"
#include "server/host/host.hpp"

namespace varlo {

// Every text the server sends a client outside the snapshots: UTF-8, the
// first word names the message, fields that may hold names or free text are
// separated by TAB. Floats are written in their shortest form.

std::string map_message(std::string_view world_name);
std::string pmove_message(const MoveParams& params);
std::string netmode_message(NetMode netmode);
std::string mode_message(std::string_view preset_name);
std::string spawn_message(float yaw);

inline constexpr std::string_view frag_weapon_lg = "lg";
inline constexpr std::string_view frag_weapon_knife = "knife";
inline constexpr std::string_view frag_weapon_telefrag = "telefrag";
// The names lose their TABs, which would split the fields.
std::string frag_message(std::string_view weapon, std::string_view fragger, std::string_view fragged);

std::string bodygone_message(std::uint64_t client, float x, float y, float z);
std::string print_message(std::string_view text);
// "follow -" for free flight.
std::string follow_message(std::optional<std::uint64_t> target);
std::string spectator_message(bool spectating);
// The sender's TABs and line feeds become spaces.
std::string format_chat_message(std::string_view name, std::string_view text);
// A whole chat message for spectators only.
std::string specchat_message(std::string_view chat_message);
std::string vote_message(std::uint64_t target, std::uint64_t seconds_left, std::uint64_t yes, std::uint64_t no,
                         std::uint64_t needed, std::string_view target_name);
std::string voteend_message(bool passed);
std::string view_message(float yaw, float pitch);
// A relayed config piece: its "part/parts" label, the chunk, the sender.
std::string config_message(std::string_view part, std::string_view chunk, std::string_view sender_name);
std::string rankedhere_message(bool ranked_here);
// The rating change with two decimals.
std::string rating_message(double change);
std::string broadcast_message(std::string_view announcement);

inline constexpr std::string_view all_places_taken_print =
    "print every player place is taken: you're spectating (join when one frees up)";

// The TABs and line feeds of a name made spaces.
std::string score_row_name(std::string_view name);

// One row per slot, in slot order, whose player record is in use and whose
// client has a name.
std::vector<ScoreRow> score_rows(const Host& host, const GameState& game);

// The eleven TAB-separated fields of a row as "scores" carries them.
std::string format_score_row(const ScoreRow& row);

// "scores" and a line per row; rows that would take the message past one
// reliable message are left out, whole.
std::string scores_message(const std::vector<ScoreRow>& rows);

// Every row, none left out: scores_message, then, while rows remain,
// "scores+" messages carrying the following rows in the same form, each
// within one reliable message. A client appends a "scores+" message's rows
// to those of the "scores" before it.
std::vector<std::string> scores_messages(const std::vector<ScoreRow>& rows);

// "spectators" and a TAB-prefixed name per spectating slot with a name;
// names that would take the message past one reliable message are left out.
std::string spectators_message(const Host& host);

}  // namespace varlo
