#pragma once

// The client's record of the server it follows, made afresh for every
// connection or demo: its source (an online connection, a demo, or none),
// the practice bots it runs there, and what the frame reads of it. Entry
// points: ServerView, new_server_view, disconnect_all.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "game/game_texts.hpp"
#include "game/move_params.hpp"
#include "game/move_records.hpp"
#include "game/prediction.hpp"
#include "game/wire.hpp"
#include "net/net_client.hpp"
#include "platform/instant.hpp"
#include "varlo/bots/practice_bot.hpp"
#include "varlo/configs/incoming_configs.hpp"
#include "varlo/demo/playback.hpp"
#include "varlo/interpolation/records/interpolation_records.hpp"
#include "varlo/online/records/net_counters.hpp"
#include "varlo/online/records/vote_status.hpp"

namespace varlo {

using ViewSource = std::variant<std::monostate, NetClient, Playback>;

// The client's own camera while spectating or watching a demo.
struct SpectatorCamera {
    bool active = false;
    bool follows_player = false;
    std::optional<MoveState> free_fly;
    std::uint8_t followed = 0;  // the followed client number while follows_player
};

// The admin broadcast last received and when.
struct Broadcast {
    std::string message;
    Instant arrived{};
};

// The result shown after a fight; the rating once the server sent it.
struct ShownFightResult {
    std::optional<double> rating;
    Instant made{};
    std::optional<std::uint8_t> opponent;
    std::optional<std::uint8_t> fight_accuracy;           // percent
    std::optional<std::uint8_t> opponent_fight_accuracy;  // percent
    std::uint8_t result_code = 0;
};

// The viewed player's values from the newest snapshot's header.
struct SnapshotValues {
    std::int32_t health = 0;
    std::uint16_t hit_counter = 0;
    std::optional<std::uint8_t> opponent;
    std::uint32_t damage_dealt = 0;
    std::optional<std::uint8_t> damage_target;
    std::uint8_t knife_swing_counter = 0;
    std::optional<std::uint8_t> accuracy;                  // percent
    std::optional<std::uint8_t> fight_accuracy;            // percent
    std::optional<std::uint8_t> opponent_fight_accuracy;  // percent
    std::uint8_t fight_counter = 0;
    std::uint8_t fight_result_code = 0;  // 0-3
    bool ranked_fight = false;
};

// The competitive value never sent on this view.
inline constexpr std::uint8_t competitive_never_sent = 2;

struct ServerView {
    ViewSource source;
    Instant created{};
    Instant last_command{};
    std::uint32_t command_counter = 1;
    // Frame time not yet sent in a command (the command rate is lower than
    // the frame rate); the drawn view steps it on a copy of the prediction.
    std::uint32_t pending_duration_us = 0;
    std::vector<NumberedCmd> recent_commands;  // the last three sent, oldest first
    Prediction prediction;
    bool first_snapshot_seen = false;  // since the source started

    // The snapshots taken in and the server's clock as they tell it: the
    // server time at t is (t - clock_origin) + clock_offset, valid once the
    // offset is set.
    SnapshotHistory snapshots;
    Instant clock_origin{};
    double clock_offset = 0;  // seconds
    bool clock_offset_set = false;
    double tick_interval = 0.004;  // the shortest gap seen between two snapshots, seconds
    std::deque<InterpolationEntry> interpolation_ring;  // oldest first
    SnapshotValues values;
    std::vector<SnapshotItem> items;  // the newest snapshot's
    std::optional<UserCmd> demo_command;  // the last input record a demo applied
    bool spectating = false;
    // The record of the player the camera follows, when this frame found it.
    std::optional<EntityState> followed_record;
    SpectatorCamera camera;
    std::vector<PracticeBot> bots;
    MirrorMode bot_move_set = MirrorMode::none;  // what `botmoveset` chose; new bots take it

    // What the server's texts told about it.
    std::vector<ScoreRow> score_rows;  // the server's order
    std::vector<std::string> spectator_names;
    VoteState vote;  // the running vote and the player's own kick vote
    bool server_demo = false;
    NetMode netmode = NetMode::q3;
    bool ranked_here = false;
    bool practice_server = false;
    std::optional<std::string> mode_name;  // whose mode config ran last
    std::optional<MoveParams> server_move_params;
    std::optional<Broadcast> broadcast;
    std::optional<ShownFightResult> fight_result;
    // Config pieces other players are sending, by sender; a fresh view
    // starts empty, so no server can grow them without end.
    IncomingConfigs incoming_configs;

    // The connection's figures over the last second, and the text made of them.
    std::optional<NetStatisticsWindow> statistics_window;
    std::string net_text;
    float loss_percent = 0;  // incoming, at the last refresh of the net text

    // The settings the server knows of the player, as last sent.
    std::uint8_t competitive_sent = competitive_never_sent;
    std::optional<std::string> sens_sent;
};

inline bool has_source(const ServerView& view) { return !std::holds_alternative<std::monostate>(view.source); }

// The online connection, when the source is one.
inline NetClient* online_client(ServerView& view) { return std::get_if<NetClient>(&view.source); }
inline const NetClient* online_client(const ServerView& view) { return std::get_if<NetClient>(&view.source); }

inline bool watching_demo_source(const ServerView& view) { return std::holds_alternative<Playback>(view.source); }

// Following a server: a demo plays, or the online connection is up.
inline bool following_server(const ServerView& view) {
    const NetClient* client = online_client(view);
    return watching_demo_source(view) || (client != nullptr && client->is_connected());
}

// The server time at `at` in seconds, once a snapshot has set the clock.
std::optional<double> server_time(const ServerView& view, Instant at);

// A fresh view around the source, created now.
ServerView new_server_view(ViewSource source, Instant now);

// Disconnects the player's own connection when the source is online (it
// sends "left" when connected), then every practice bot's, in list order.
void disconnect_all(ServerView& view, Instant now);

}  // namespace varlo
