// The dedicated server's own main loop on the real duel map, loaded by real
// clients on loopback for about ten seconds: players that run, jump, aim at
// the nearest player they see and fire without pause, and spectators that
// fly about or follow a player; every client acknowledges its snapshots.
// Three servers: 8 players with 8 spectators, and 64 players twice: once
// with the bots sending all their inputs at the start of each 4 ms command
// step, as one program drives them (a burst of 64 the host reads in one
// update), and once with each bot at its own point of the step, as players
// on separate machines send. Reported: the work of one world tick (average
// and longest, as status shows it), the host updates' work per tick, all of
// a tick's work together, the after-tick work of a pass (snapshots and demo;
// wall time, median and the thread's processor time too), the share of one
// core the loop's thread used, how late ticks started after they were due,
// and what the late starts were made of (see LateCauses).
// Needs the fetched free game data (see tests/support/test_data.hpp).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include "bench/duel_map.hpp"
#include "net/connection.hpp"
#include "tests/support/game_client.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo-ds/after_ticks.hpp"
#include "varlo-ds/dedicated_server.hpp"
#include "platform/loop_clock.hpp"
#include "server/sim/visible_lists.hpp"
#include "varlo-ds/main_loop.hpp"
#include "varlo-ds/server_main.hpp"
#include "varlo-ds/startup.hpp"

namespace {

using namespace varlo;
using namespace std::chrono_literals;
using std::chrono::nanoseconds;

constexpr auto warm_up = 1s;
constexpr auto measured = 10s;
constexpr std::uint64_t ticks_per_second = 250;

double ms(nanoseconds length) { return std::chrono::duration<double, std::milli>(length).count(); }

nanoseconds thread_cpu_time() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto of = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// The thread's processor time, to the nanosecond.
nanoseconds thread_cpu_clock() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

double percentile(std::vector<nanoseconds> values, double share) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return ms(values[at]);
}

// The host update that ended a pass, which the next pass's tick waited for.
struct FinalUpdate {
    Instant start;
    nanoseconds work;
    std::uint64_t datagrams;  // read from the socket
    bool periodic;            // it sent the scores and spectators messages
};

// What the late tick starts are made of. A tick waits for the pass before
// it to end, so its lateness splits into how late that pass's final host
// update began, how long it took, and the new pass's work before its ticks.
// Ticks later than `late_limit` are counted by what their final update did:
// sent the periodic messages (whatever it read), read a burst of at least
// `burst` datagrams, or neither.
struct LateCauses {
    static constexpr nanoseconds late_limit{500'000};
    std::size_t burst = 0;
    std::vector<nanoseconds> final_work;  // of every final update a tick waited for
    std::size_t ticks = 0;
    std::size_t burst_finals = 0;
    std::size_t periodic_finals = 0;
    std::size_t late = 0;
    std::size_t late_periodic = 0;
    std::size_t late_burst = 0;
    std::size_t late_other = 0;
    nanoseconds periodic_work{0};
    std::vector<nanoseconds> burst_work;  // of the final updates that read a burst
    nanoseconds late_start{0};
    nanoseconds late_work{0};
    nanoseconds late_head{0};

    void add(nanoseconds lateness, Instant due, const FinalUpdate& final) {
        ++ticks;
        final_work.push_back(final.work);
        const bool burst_read = final.datagrams >= burst;
        burst_finals += burst_read ? 1u : 0u;
        periodic_finals += final.periodic ? 1u : 0u;
        if (final.periodic) periodic_work += final.work;
        if (burst_read) burst_work.push_back(final.work);
        if (lateness <= late_limit) return;
        ++late;
        const nanoseconds started_late = std::max(final.start - due, nanoseconds(0));
        late_start += started_late;
        late_work += final.work;
        late_head += lateness - std::min(lateness, started_late + final.work);
        if (final.periodic) {
            ++late_periodic;
        } else if (burst_read) {
            ++late_burst;
        } else {
            ++late_other;
        }
    }

    void report(benchmark::State& state) const {
        const auto share = [](std::size_t part, std::size_t whole) {
            return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
        };
        const auto average = [this](nanoseconds sum) { return late == 0 ? 0.0 : ms(sum) / static_cast<double>(late); };
        state.counters["final_update_p50_ms"] = percentile(final_work, 0.50);
        state.counters["final_update_p99_ms"] = percentile(final_work, 0.99);
        state.counters["final_burst_pct"] = share(burst_finals, ticks);
        state.counters["final_periodic_pct"] = share(periodic_finals, ticks);
        // What one burst costs the update that takes it, whether or not the
        // bots' rhythm made it land at the deadline often in this run.
        state.counters["final_burst_p50_ms"] = percentile(burst_work, 0.50);
        state.counters["final_burst_p90_ms"] = percentile(burst_work, 0.90);
        state.counters["final_periodic_avg_ms"] =
            periodic_finals == 0 ? 0.0 : ms(periodic_work) / static_cast<double>(periodic_finals);
        state.counters["late_over_0.5_pct"] = share(late, ticks);
        state.counters["late_over_0.5_periodic"] = static_cast<double>(late_periodic);
        state.counters["late_over_0.5_burst"] = static_cast<double>(late_burst);
        state.counters["late_over_0.5_other"] = static_cast<double>(late_other);
        state.counters["late_over_0.5_start_avg_ms"] = average(late_start);
        state.counters["late_over_0.5_update_avg_ms"] = average(late_work);
        state.counters["late_over_0.5_head_avg_ms"] = average(late_head);
    }
};

// What one bot sends every command step: run, change sides every half
// second, jump now and then, turn, and aim at the nearest living player in
// sight while firing. A spectator with a player to follow asks for it once.
struct Bot {
    std::optional<std::uint64_t> follow;
    std::uint64_t step = 0;
    float yaw = 0;

    std::optional<UserCmd> command(test::GameClient& client) {
        ++step;
        UserCmd cmd{.duration_us = 4000, .forward = 127};
        cmd.side = (step / 125) % 2 == 0 ? 127 : -127;
        cmd.jump = step % 250 < 5;
        yaw += 0.7f;
        cmd.yaw = yaw;
        cmd.attack = true;
        const Snapshot* newest = client.latest();
        if (newest == nullptr) return cmd;
        if (follow) {
            client.send_text("follow " + std::to_string(*follow));
            follow.reset();
        }
        const EntityState* nearest = nullptr;
        float best = std::numeric_limits<float>::max();
        for (const EntityState& other : newest->entities) {
            if (other.dead) continue;
            const float distance = std::hypot(other.origin.x - newest->player.origin.x,
                                              other.origin.y - newest->player.origin.y,
                                              other.origin.z - newest->player.origin.z);
            if (distance < best) {
                best = distance;
                nearest = &other;
            }
        }
        if (nearest != nullptr) {
            const UserCmd aim = test::aimed_at(newest->player.origin, nearest->origin);
            cmd.yaw = aim.yaw;
            cmd.pitch = aim.pitch;
        }
        return cmd;
    }
};

void server_loop(benchmark::State& state) {
    const std::size_t players = static_cast<std::size_t>(state.range(0));
    const std::size_t spectators = static_cast<std::size_t>(state.range(1));
    const test::SendTiming timing = state.range(2) == 0 ? test::SendTiming::together : test::SendTiming::spread;
    const auto& map_bytes = bench::duel_map_bytes();
    if (!map_bytes) {
        state.SkipWithError(testing::missing_game_data(bench::duel_map_pk3).c_str());
        return;
    }
    testing::TempFolder home;
    testing::ScopedEnv env;
    env.set("HOME", home.path().string());
    env.unset("LOCALAPPDATA");
    testing::write_file(home / ".varlo" / "maps" / (std::string(bench::duel_map_name) + ".bsp"),
                        std::string(map_bytes->begin(), map_bytes->end()));

    SystemLoopClock clock;
    const std::vector<std::string> arguments{"+set", "net_port", "0",
                                             "+sv_maxclients", std::to_string(players),
                                             "+sv_maxspectators", std::to_string(spectators),
                                             "+map", bench::duel_map_name};
    Startup started = start_server(arguments, clock.now(), clock.wall_now());
    if (!std::holds_alternative<DedicatedServer>(started)) {
        state.SkipWithError("the server did not start");
        return;
    }
    DedicatedServer& server = std::get<DedicatedServer>(started);
    // As the program sends; its backend and console threads stay out.
    start_socket_threads(server);

    // The after-tick work of passes that rebuilt the visible lists (their
    // ticks reached a multiple of 25) apart from that of the others.
    // Also the processor time the loop's thread spent on it, which the
    // machine's other work does not stretch as it does the wall time.
    bool measuring = false;
    std::vector<nanoseconds> after_tick_work;
    std::vector<nanoseconds> after_tick_cpu;
    std::vector<nanoseconds> rebuild_work;
    std::vector<nanoseconds> plain_work;
    const auto after_ticks = after_ticks_step(clock);
    PassSteps steps;
    steps.after_ticks = [&](DedicatedServer& ticked, Instant now) {
        const bool rebuilds = list_rebuild_due(ticked.loop.visible.last_tick, ticked.game.tick_count);
        const nanoseconds cpu_begin = thread_cpu_clock();
        const Instant begin = clock.now();
        after_ticks(ticked, now);
        if (!measuring) return;
        after_tick_work.push_back(clock.now() - begin);
        after_tick_cpu.push_back(thread_cpu_clock() - cpu_begin);
        (rebuilds ? rebuild_work : plain_work).push_back(clock.now() - begin);
    };

    std::atomic<bool> joined{false};
    std::atomic<bool> stop{false};
    std::size_t snapshots_received = 0;
    std::size_t still_connected = 0;
    double bots_cpu_share = 0;
    std::thread bots([&] {
        test::GameClients clients;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < players + spectators; ++i) names.push_back("bot" + std::to_string(i));
        // Clients in the game send input every step, which carries their
        // acknowledgements of the reliable messages the joins cause.
        const auto idle = [](test::GameClient&) { return std::optional(UserCmd{.duration_us = 4000}); };
        if (!test::join_clients(clients, server.port, names, idle)) {
            stop = true;
            return;
        }
        joined = true;
        // Clients join in order, so those past the player places spectate;
        // every other spectator follows a player.
        std::vector<Bot> brains(clients.size());
        for (std::size_t at = players; at < clients.size(); ++at) {
            if ((at - players) % 2 == 1) brains[at].follow = (at - players) % players;
        }
        const auto command = [&](test::GameClient& client) {
            std::size_t at = 0;
            while (clients[at].get() != &client) ++at;
            return brains[at].command(client);
        };
        const nanoseconds bots_cpu_start = thread_cpu_time();
        const Instant bots_start = clock.now();
        test::play_until(clients, command, [&] { return stop.load(); }, 120s, timing);
        bots_cpu_share = 100.0 * ms(thread_cpu_time() - bots_cpu_start) / ms(clock.now() - bots_start);
        for (const auto& client : clients) still_connected += client->connected() ? 1u : 0u;
        for (const auto& client : clients) snapshots_received += client->full_snapshots + client->delta_snapshots;
    });

    server.loop.last_pass_time = clock.now();
    const auto run_until = [&](auto done) {
        while (!done() && !stop) run_pass(server, clock, steps);
    };
    run_until([&] { return joined.load(); });
    if (!joined) {
        bots.join();
        state.SkipWithError("the bots did not all connect");
        return;
    }
    const Instant warm_end = clock.now() + warm_up;
    run_until([&] { return clock.now() >= warm_end; });

    for (auto _ : state) {
        measuring = true;
        std::vector<nanoseconds> lateness;
        LateCauses causes;
        causes.burst = (players + spectators) / 2;
        std::optional<FinalUpdate> before;
        double work_sum_ms = 0;
        double work_max_ms = 0;
        std::uint64_t work_ticks = 0;
        std::uint64_t ticks = 0;
        std::uint64_t passes = 0;
        nanoseconds host_work{0};
        std::uint64_t sent_before = 0;
        for (const std::optional<Connection>& connection : server.host.net.connections) {
            if (connection) sent_before += connection->bytes_sent;
        }
        const nanoseconds cpu_start = thread_cpu_time();
        const Instant start = clock.now();
        const Instant end = start + measured;
        std::uint64_t measured_second = server.game.tick_count / ticks_per_second;
        while (clock.now() < end) {
            const nanoseconds owed = nanoseconds(4ms) - server.loop.tick_budget;
            const Instant due = server.loop.last_pass_time + std::max(owed, nanoseconds(0));
            const PassResult result = run_pass(server, clock, steps);
            ++passes;
            ticks += result.ticks;
            host_work += result.host_work;
            if (result.ticks > 0) {
                const nanoseconds late = std::max(server.loop.last_pass_time - due, nanoseconds(0));
                lateness.push_back(late);
                if (before) causes.add(late, due, *before);
            }
            before = FinalUpdate{result.last_update_start, result.last_update_work, result.last_update_datagrams,
                                 server.host.last_periodic && *server.host.last_periodic >= result.last_update_start};
            if (server.game.tick_count / ticks_per_second > measured_second) {
                measured_second = server.game.tick_count / ticks_per_second;
                const TickStats& stats = server.loop.stats;
                work_sum_ms += stats.work_avg_ms * stats.ticks_last_second;
                work_ticks += stats.ticks_last_second;
                work_max_ms = std::max(work_max_ms, stats.work_max_ms);
            }
        }
        const nanoseconds wall = clock.now() - start;
        const nanoseconds cpu = thread_cpu_time() - cpu_start;
        measuring = false;
        std::uint64_t sent_after = 0;
        std::size_t in_game = 0;
        for (const std::optional<Connection>& connection : server.host.net.connections) {
            if (connection) sent_after += connection->bytes_sent;
        }
        for (const std::optional<Player>& each : server.game.players) in_game += each ? 1u : 0u;

        state.counters["clients"] = static_cast<double>(players + spectators);
        state.counters["in_game"] = static_cast<double>(in_game);
        state.counters["ticks_per_s"] = static_cast<double>(ticks) / std::chrono::duration<double>(wall).count();
        state.counters["ticks_per_pass"] = static_cast<double>(ticks) / static_cast<double>(passes);
        state.counters["tick_work_avg_ms"] = work_ticks == 0 ? 0 : work_sum_ms / static_cast<double>(work_ticks);
        state.counters["tick_work_max_ms"] = work_max_ms;
        const auto report = [&](const std::string& name, const std::vector<nanoseconds>& work) {
            nanoseconds sum{0};
            nanoseconds longest{0};
            for (nanoseconds each : work) {
                sum += each;
                longest = std::max(longest, each);
            }
            state.counters[name + "_avg_ms"] = work.empty() ? 0 : ms(sum) / static_cast<double>(work.size());
            state.counters[name + "_max_ms"] = ms(longest);
        };
        // Everything the loop's thread works for one tick: the tick itself,
        // its share of the snapshots and demo, and of the host updates.
        nanoseconds after_sum{0};
        for (const nanoseconds each : after_tick_work) after_sum += each;
        const double per_tick = ticks == 0 ? 0 : 1.0 / static_cast<double>(ticks);
        state.counters["host_work_per_tick_ms"] = ms(host_work) * per_tick;
        state.counters["all_work_per_tick_ms"] =
            state.counters["tick_work_avg_ms"] + ms(after_sum) * per_tick + ms(host_work) * per_tick;
        report("after_ticks", after_tick_work);
        report("after_ticks_cpu", after_tick_cpu);
        state.counters["after_ticks_p50_ms"] = percentile(after_tick_work, 0.50);
        report("after_ticks_rebuild", rebuild_work);
        report("after_ticks_plain", plain_work);
        state.counters["cpu_share_pct"] = 100.0 * ms(cpu) / ms(wall);
        state.counters["late_p50_ms"] = percentile(lateness, 0.50);
        state.counters["late_p99_ms"] = percentile(lateness, 0.99);
        state.counters["late_p90_ms"] = percentile(lateness, 0.90);
        state.counters["late_p95_ms"] = percentile(lateness, 0.95);
        state.counters["late_max_ms"] = percentile(lateness, 1.0);
        causes.report(state);
        state.counters["sent_kB_per_s"] =
            static_cast<double>(sent_after - sent_before) / 1000.0 / std::chrono::duration<double>(wall).count();
        state.counters["sent_bytes_per_client_per_s"] =
            static_cast<double>(sent_after - sent_before) / static_cast<double>(players + spectators) /
            std::chrono::duration<double>(wall).count();
    }
    stop = true;
    bots.join();
    state.counters["snapshots_received"] = static_cast<double>(snapshots_received);
    state.counters["bots_connected_at_end"] = static_cast<double>(still_connected);
    state.counters["bots_cpu_share_pct"] = bots_cpu_share;
}
BENCHMARK(server_loop)
    ->ArgNames({"players", "spectators", "spread"})
    ->Args({8, 8, 0})
    ->Args({64, 0, 0})
    ->Args({64, 0, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
