#pragma once

// The interpolation ring of the followed server and the delay the other
// players are drawn with: each snapshot taken in files a copy of its other
// players under its server time, moving the server clock as it comes, and
// once per frame the delay behind that clock is settled from the cvars and
// the tick interval seen. The other-players step reads the ring at the
// server clock less that delay.
// Entry points: file_into_interpolation, interpolation_delay,
// interpolation_delay_step.

#include <cstdint>

#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "varlo/online/records/server_view.hpp"

namespace varlo {

struct ClientApp;

// How far a snapshot may move the clock offset before the clock is set
// anew, in seconds, and the share of the way it moves otherwise.
inline constexpr double clock_jump_seconds = 0.25;
inline constexpr double clock_follow_share = 0.05;
// The shortest gap between two snapshots the tick interval believes, seconds.
inline constexpr double shortest_tick_interval = 0.0005;
// The most lag another player is moved forward by, microseconds.
inline constexpr std::uint32_t most_entity_lag_us = 50'000;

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

}  // namespace varlo
