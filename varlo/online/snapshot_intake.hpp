#pragma once

// How the server's game state reaches the client: the frame's events of a
// playing demo (the same events a connection yields), and each snapshot
// among the events taken into the ServerView: decoded against the snapshot
// ring, handed to the recording, reconciled with the prediction, timed
// into the server clock and filed into the interpolation ring
// (varlo/interpolation/interpolation_ring), its header values and items
// kept.
//
// Only a snapshot newer than every one taken before (by its wrapping
// sequence number) is applied: a late or repeated one would set the player
// back on an old state, replay commands already dropped, make fight
// results of counters going backwards, and hand the recording a snapshot
// its reader never stored as a base.
//
// Entry points: demo_feed, take_snapshot, current_move_params.

#include <cstdint>
#include <span>
#include <vector>

#include "game/move_params.hpp"
#include "game/wire.hpp"
#include "net/net_event.hpp"
#include "platform/instant.hpp"

namespace varlo {

struct ClientApp;
struct ServerView;

// A playing demo's step for the frame: its clock moved and its due records
// turned into events (varlo/demo's step_playback); the latest input record
// it applied is kept as the view's demo command. Nothing without a demo.
std::vector<NetEvent> demo_feed(ServerView& view, Instant now);

// One unreliable-data event of the frame; bytes that do not decode against
// the ring are dropped quietly.
void take_snapshot(ClientApp& app, std::span<const std::uint8_t> bytes);

// The movement numbers of the followed server: its "pmove" text when it
// sent one, else the movement cvars.
MoveParams current_move_params(const ClientApp& app);

}  // namespace varlo
