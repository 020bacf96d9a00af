#pragma once

// The client's record of the server it follows, made afresh for every
// connection or demo: its source (an online connection, a demo, or none),
// the practice bots it runs there, and what the frame reads of it. Entry
// points: ServerView, new_server_view, disconnect_all.

#include <optional>
#include <variant>
#include <vector>

#include "game/move_records.hpp"
#include "game/prediction.hpp"
#include "game/wire.hpp"
#include "net/net_client.hpp"
#include "platform/instant.hpp"
#include "varlo/seams/client_play.hpp"

namespace varlo {

using ServerSource = std::variant<std::monostate, NetClient, Playback>;

// The client's own camera while spectating or watching a demo.
struct SpectatorCamera {
    bool active = false;
    bool follows_player = false;
    std::optional<MoveState> free_fly;
};

struct ServerView {
    ServerSource source;
    Instant created{};
    Instant last_command{};
    std::uint32_t command_counter = 1;
    double move_step_seconds = 0.004;
    // Frame time not yet sent in a command (the command rate is lower than
    // the frame rate); the drawn view steps it on a copy of the prediction.
    std::uint32_t pending_duration_us = 0;
    Prediction prediction;
    bool first_snapshot_seen = false;  // since the source started
    bool spectating = false;
    // The record of the player the camera follows, when this frame found it.
    std::optional<EntityState> followed_record;
    SpectatorCamera camera;
    std::vector<PracticeBot> bots;
};

inline bool has_source(const ServerView& view) { return !std::holds_alternative<std::monostate>(view.source); }

// The online connection, when the source is one.
inline NetClient* online_client(ServerView& view) { return std::get_if<NetClient>(&view.source); }

// A fresh view around the source, created now.
ServerView new_server_view(ServerSource source, Instant now);

// Disconnects the player's own connection when the source is online (it
// sends "left" when connected), then every practice bot's, in list order.
void disconnect_all(ServerView& view, Instant now);

}  // namespace varlo
