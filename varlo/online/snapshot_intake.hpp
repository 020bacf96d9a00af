#pragma once

// How the server's game state reaches the client: the frame's events of a
// playing demo (the same events a connection yields), and each snapshot
// among the events taken into the ServerView: decoded against the snapshot
// ring, handed to the recording, reconciled with the prediction, timed
// into the server clock, its other players filed into the interpolation
// ring and its header values and items kept. Also the interpolation delay
// the other players are drawn with, once per frame.
//
// Only a snapshot newer than every one taken before (by its wrapping
// sequence number) is applied: a late or repeated one would set the player
// back on an old state, replay commands already dropped, make fight
// results of counters going backwards, and hand the recording a snapshot
// its reader never stored as a base.
//
// Entry points: demo_feed, take_snapshot, file_into_interpolation,
// interpolation_delay, interpolation_delay_step, current_move_params.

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

// How far a snapshot may move the clock offset before the clock is set
// anew, in seconds, and the share of the way it moves otherwise.
inline constexpr double clock_jump_seconds = 0.25;
inline constexpr double clock_follow_share = 0.05;
// The shortest gap between two snapshots the tick interval believes, seconds.
inline constexpr double shortest_tick_interval = 0.0005;
// The most lag another player is moved forward by, microseconds.
inline constexpr std::uint32_t most_entity_lag_us = 50'000;

// A playing demo's step for the frame: its clock moved and its due records
// turned into events (varlo/demo's step_playback); the latest input record
// it applied is kept as the view's demo command. Nothing without a demo.
std::vector<NetEvent> demo_feed(ServerView& view, Instant now);

// One unreliable-data event of the frame; bytes that do not decode against
// the ring are dropped quietly.
void take_snapshot(ClientApp& app, std::span<const std::uint8_t> bytes);

// The server clock and the interpolation ring after a snapshot that
// arrived at `arrival`: nothing for one whose time is not after the ring's
// newest; otherwise the tick interval, the clock offset (re-based, with the
// ring emptied, on a jump of a quarter second or more) and a copy of its
// other players, each living one moved forward by its lag.
void file_into_interpolation(ServerView& view, const Snapshot& snapshot, Instant arrival);

// Milliseconds other players are drawn in the past: cl_interp when above 0,
// else 8 without a source, else one tick interval ("q3") or two
// ("source"); then cl_timenudge added (not a finite number adds nothing).
double interpolation_delay(const ServerView& view, float cl_interp, float cl_timenudge);

// The frame's delay into app.interpolation_delay_ms.
void interpolation_delay_step(ClientApp& app);

// The movement numbers of the followed server: its "pmove" text when it
// sent one, else the movement cvars.
MoveParams current_move_params(const ClientApp& app);

}  // namespace varlo
