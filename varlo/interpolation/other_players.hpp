#pragma once

// Where the other players are drawn this frame and whose eyes the view
// uses: offline the local game's players from slot 1 on; online the
// interpolation ring read at the render time (the server clock less the
// interpolation delay), blending the two entries around it; in a watched
// demo the recording player himself; while following, the followed
// player's record replacing the viewed state and the view angles; and the
// list the scene draws (the followed player left out in first person, the
// own record added in third person). Also the back buffer's aspect ratio
// for the camera. All of it goes into the ViewedPlayers record
// (records/interpolation_records.hpp).
// Entry points: blend_records, interpolated_players, offline_players,
// demo_own_record, own_record, followed_view, other_players_step.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "server/sim/game_state.hpp"
#include "varlo/interpolation/records/interpolation_records.hpp"
#include "varlo/online/records/server_view.hpp"

namespace varlo {

struct ClientApp;

// The view state of a followed player's record: its origin, velocity,
// stance and weapon, the weapon timer at 1 while the record raises the
// weapon, dropping while it lowers it, locked while it is dead.
MoveState followed_view(const EntityState& record);

// A player who moved farther than this between two entries teleported or
// respawned: he is drawn where the newer entry has him.
inline constexpr float interpolation_teleport_distance = 200.0f;

// `older` and `newer` of one player at f (0 older .. 1 newer): origin,
// velocity and pitch blended, yaw turned the short way from the older one
// (not wrapped), the other fields the nearer entry's (the newer one from
// f 0.5 on).
EntityState blend_records(const EntityState& older, const EntityState& newer, float f);

// The ring (oldest first) read at render time `t` seconds: the newest
// entry's records after it, the oldest's before it, else the records of
// the first entry at or after t blended with their twins of the entry
// before. Empty for an empty ring.
std::vector<EntityState> interpolated_players(const std::deque<InterpolationEntry>& ring, double t);

// The local game's players from slot 1 on, in slot order, as records.
std::vector<EntityState> offline_players(const GameState& game);

// What the frame knows of the held keys and the view, for records made
// from the viewed state.
struct OwnInput {
    float yaw = 0, pitch = 0;
    std::int8_t forward = 0, side = 0;  // -1, 0 or 1
    bool attack = false;
};

// The recording player of a watched demo, made from the viewed state and
// his recorded command; `in_fight` is the view's in-fight value.
EntityState demo_own_record(const MoveState& view, const UserCmd& recorded, std::uint8_t client, bool in_fight);

// The own figure in third person.
EntityState own_record(const MoveState& view, const OwnInput& input, std::uint8_t client);

// The client number the player has on the followed server: the
// connection's slot online, the recorded player's in a demo (none when
// the demo names none), none when not following a server.
std::optional<std::uint8_t> own_server_client(const ServerView& view);

// The whole step: app.viewed_players, app.server_view.followed_record, and
// while following app.local_view and the view angles.
void other_players_step(ClientApp& app);

}  // namespace varlo
