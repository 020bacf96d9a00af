/*
 * Paces the local game: a frame's time goes into a bank, and each whole interval in it runs one
 * timed tick. The remainder carries over to the next frame.
 */
#include "varlo/local_game/local_ticks.hpp"

#include <algorithm>
#include <iterator>
#include <limits>

#include "common/cvar.hpp"
#include "server/sim/game_tick.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

using std::chrono::nanoseconds;

namespace {

// A text that is no number at all means the usual 250, not the console's 0.
nanoseconds local_tick_interval(const ClientApp& app) {
    return tick_interval(tick_rate(cvar_number_or_nan(app.console, app.game->cvars.tickrate)));
}

}  // namespace

std::uint32_t bank_ticks(nanoseconds& accumulator, nanoseconds step, nanoseconds interval) {
    // The interval must be above zero, or the loop below never ends. A negative step adds nothing.
    // With a 4 ms interval, 3 ms banked and a 10 ms step, three ticks are due and 1 ms stays.
    accumulator = std::min(accumulator + std::max(step, nanoseconds{0}), std::max(max_tick_bank, interval));
    std::uint32_t due = 0;
    while (accumulator >= interval) {
        accumulator -= interval;
        ++due;
    }
    return due;
}

std::uint32_t run_due_ticks(ClientApp& app, nanoseconds step) {
    GameState& game = *app.game;
    const nanoseconds interval = local_tick_interval(app);
    const std::uint32_t due = bank_ticks(app.local_ticks.accumulator, step, interval);
    for (std::uint32_t tick = 0; tick < due; ++tick) {
        const Instant start = app.clock->now();
        game_tick(game, interval, app.console);
        const Instant end = app.clock->now();
        // An end before its start counts as zero time, so the figures never take a negative
        // duration.
        record_tick(app.local_ticks.stats, interval, end < start ? nanoseconds{0} : end - start);
    }
    std::ranges::move(take_gone_bodies(game), std::back_inserter(app.gone_bodies));
    return due;
}

}  // namespace varlo
