/*
 * Files snapshots into a ring ordered by server time and keeps the estimate of the server clock
 * that readers of the ring need. Each accepted snapshot updates the tick interval and the clock
 * offset before its entities are stored, and the interval in turn sets the automatic drawing
 * delay.
 */
#include "varlo/interpolation/interpolation_ring.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <utility>

#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

constexpr double no_source_delay_ms = 8.0;

double seconds_of(Instant at, Instant origin) { return std::chrono::duration<double>(at - origin).count(); }

}  // namespace

void file_into_interpolation(ServerView& view, const Snapshot& snapshot, Instant arrival) {
    const double server_seconds = static_cast<double>(snapshot.time_us) / 1'000'000.0;
    std::deque<InterpolationEntry>& ring = view.interpolation_ring;
    // Times in the ring rise strictly, so the blend between two neighbours never divides by zero.
    if (!ring.empty() && ring.back().server_time >= server_seconds) return;
    if (!ring.empty()) {
        // Apart from the floor the interval only shrinks, so a gap doubled by a lost snapshot does
        // not lengthen the delay.
        view.tick_interval =
            std::max(shortest_tick_interval, std::min(view.tick_interval, server_seconds - ring.back().server_time));
    }

    const double offset = server_seconds - seconds_of(arrival, view.clock_origin);
    if (view.clock_offset_set && std::fabs(offset - view.clock_offset) < clock_jump_seconds) {
        // An offset of 10.000 that meets 10.020 moves to 10.001, which smooths out uneven arrival
        // times.
        view.clock_offset += (offset - view.clock_offset) * clock_follow_share;
    } else {
        ring.clear();
        view.clock_offset = offset;
    }
    view.clock_offset_set = true;

    InterpolationEntry entry{server_seconds, snapshot.entities};
    for (EntityState& entity : entry.entities) {
        if (entity.dead) continue;
        const float lag_seconds = static_cast<float>(std::min(entity.lag_us, most_entity_lag_us)) / 1'000'000.0f;
        // Velocity 320 with a lag of 25,000 moves the origin by 8 units. The lag is then zeroed,
        // since the origin now contains it.
        entity.origin = entity.origin + entity.velocity * lag_seconds;
        entity.lag_us = 0;
    }
    ring.push_back(std::move(entry));
    while (ring.size() > interpolation_ring_capacity) ring.pop_front();
}

double interpolation_delay(const ServerView& view, float cl_interp, float cl_timenudge) {
    const double nudge = std::isfinite(cl_timenudge) ? static_cast<double>(cl_timenudge) : 0.0;
    if (cl_interp > 0) return static_cast<double>(cl_interp) + nudge;
    if (!has_source(view)) return no_source_delay_ms + nudge;
    const double ticks = view.netmode == NetMode::source ? 2.0 : 1.0;
    // An interval of 0.008 s gives 16 ms for "source" and 8 ms otherwise, before the nudge.
    return ticks * 1000.0 * view.tick_interval + nudge;
}

void interpolation_delay_step(ClientApp& app) {
    app.interpolation_delay_ms = interpolation_delay(app.server_view, app.console[app.cvars.cl_interp].number,
                                                     app.console[app.cvars.cl_timenudge].number);
}

}  // namespace varlo
