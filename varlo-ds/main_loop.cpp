/*
 * Paces the server by a budget of owed world time kept in the loop state. Each pass adds the time
 * since the pass before, pays one interval for each tick it runs, and carries the remainder over.
 * That remainder also sets the deadline until which the host is updated. Quit leaves a pass early,
 * before its ticks.
 */
#include "varlo-ds/main_loop.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/command_buffer.hpp"
#include "common/config_files.hpp"
#include "common/output.hpp"
#include "server/host/client_input.hpp"
#include "platform/instant.hpp"
#include "net/net_simulator_cvars.hpp"
#include "net/udp_socket.hpp"
#include "server/sim/game_tick.hpp"
#include "server/host/host_update.hpp"
#include "varlo-ds/server_commands.hpp"
#include "server/sim/tick_rate.hpp"

namespace varlo {

namespace {

using std::chrono::nanoseconds;

void append(std::vector<GameCommand>& commands, std::vector<GameCommand> more) {
    std::ranges::move(more, std::back_inserter(commands));
}

// The lines typed since the last pass, each echoed and run as it is taken.
// A closed channel (standard input ended) is simply empty.
void take_console_lines(DedicatedServer& server, Instant now, std::vector<GameCommand>& commands) {
    while (std::optional<std::string> line = server.console_lines.try_receive()) {
        append(commands, submit_console_line(server.console, *line, now));
    }
}

nanoseconds current_interval(const DedicatedServer& server) {
    return tick_interval(tick_rate(server.console[server.game.cvars.tickrate].number));
}

void run_world_tick(DedicatedServer& server, LoopClock& clock, nanoseconds interval) {
    const Instant start = clock.now();
    game_tick(server.game, interval, server.console);
    record_tick(server.loop.stats, interval, time_since(clock.now(), start));
}

// Runs the ticks the owed time pays for; returns how many.
std::uint64_t run_due_ticks(DedicatedServer& server, LoopClock& clock, Instant pass_time) {
    MainLoopState& loop = server.loop;
    // Read once for this run of ticks; a rate that changes during them first counts in the
    // deadline worked out afterwards.
    const nanoseconds interval = current_interval(server);
    const nanoseconds most_owed = std::max<nanoseconds>(max_tick_budget, interval);
    // With a 10 ms interval, 4 ms left over and 17 ms since the last pass, 21 ms is owed: two
    // ticks run and 1 ms stays in the budget.
    const nanoseconds owed = loop.tick_budget + time_since(pass_time, loop.last_pass_time);
    loop.tick_budget = std::min(owed, most_owed);
    // Time cut off by the cap gets no ticks and is passed on here instead. At a 10 ms interval,
    // 400 ms owed leaves a budget of 250 ms and passes on 150 ms; in an ordinary pass this is
    // zero.
    credit_command_time(server.host, server.game, owed - loop.tick_budget);
    std::uint64_t ticks = 0;
    while (loop.tick_budget >= interval) {
        loop.tick_budget -= interval;
        run_world_tick(server, clock, interval);
        ++ticks;
    }
    return ticks;
}

// What one update sends leaves in one batch at its end: with the socket's
// send thread, one hand-over instead of one per datagram.
void host_update_once(DedicatedServer& server, LoopClock& clock) {
    const HeldSends one_batch{server.host.net.socket};
    for (std::string& line : host_update(server.host, server.game, server.console, clock.now(), clock.wall_now())) {
        console_print(server.console, std::move(line));
    }
}

// Host updates about every millisecond until the deadline: each step sleeps
// through all but its last half millisecond, then spins.
void serve_until(DedicatedServer& server, LoopClock& clock, Instant deadline, PassResult& result) {
    for (;;) {
        const Instant update_start = clock.now();
        const std::uint64_t read_before = server.host.net.datagrams_read;
        host_update_once(server, clock);
        ++result.host_updates;
        const Instant now = clock.now();
        result.last_update_start = update_start;
        result.last_update_work = time_since(now, update_start);
        result.last_update_datagrams = server.host.net.datagrams_read - read_before;
        result.host_work += result.last_update_work;
        const nanoseconds remaining = time_since(deadline, now);
        // Checked after the update, so each pass does at least one even when its ticks overran the
        // deadline. The exact comparison relies on time_since giving zero, not a negative time,
        // for a deadline already past.
        if (remaining == nanoseconds(0)) return;
        // With 3 ms remaining the step is 1 ms: 0.5 ms asleep, the rest spinning. With 0.3 ms
        // remaining it only spins.
        const nanoseconds step = std::min<nanoseconds>(remaining, host_step);
        const Instant target = now + step;
        if (step > spin_margin) clock.sleep_for(step - spin_margin);
        while (clock.now() < target) clock.pause();
    }
}

}  // namespace

PassResult run_pass(DedicatedServer& server, LoopClock& clock, const PassSteps& steps) {
    PassResult result;
    if (steps.stop_request) {
        if (std::optional<std::string_view> request = steps.stop_request()) {
            console_print(server.console, fmt::format("{}: shutting down", *request));
            (void)handle_server_command(server, GameCommand{"quit", {}}, clock.now());
            result.go_on = false;
            return result;
        }
    }
    // Taking the list leaves it empty, so the start-up commands run once, ahead of lines typed
    // meanwhile.
    std::vector<GameCommand> commands = std::exchange(server.pending_commands, {});
    take_console_lines(server, clock.now(), commands);
    append(commands, console_frame(server.console, clock.now()));
    for (const GameCommand& command : commands) {
        // Commands queued behind a quit are not run.
        if (!handle_server_command(server, command, clock.now())) {
            result.go_on = false;
            return result;
        }
    }

    if (steps.backend) steps.backend(server, clock.now());
    set_simulator_from_cvars(server.host.net.simulator, server.console, server.cvars.simulator);

    // Taken after the commands and the backend step, so the time they used is owed in this pass.
    const Instant pass_time = clock.now();
    result.ticks = run_due_ticks(server, clock, pass_time);
    if (result.ticks > 0 && steps.after_ticks) steps.after_ticks(server, clock.now());

    // With 1 ms left of a 10 ms interval, the deadline is 9 ms after pass_time, not after the
    // ticks ended, so tick work does not delay the schedule. If a tick shortened the interval
    // below what is left, the difference is negative and the deadline becomes pass_time itself.
    const nanoseconds owed_until_next = current_interval(server) - server.loop.tick_budget;
    const Instant deadline = pass_time + std::max(owed_until_next, nanoseconds(0));
    serve_until(server, clock, deadline, result);
    // Stores the instant the ticks were counted from, not the present one, so the time spent
    // serving is owed to the next pass.
    server.loop.last_pass_time = pass_time;
    return result;
}

void run_main_loop(DedicatedServer& server, LoopClock& clock, const PassSteps& steps) {
    while (run_pass(server, clock, steps).go_on) {
    }
}

}  // namespace varlo
