/*
 * Feeds the test cvars into the connection's simulator and measures the connection by comparing
 * two copies of its counters. The view keeps the older copy with its start time; once the window
 * is long enough, the differences become the graph text and the loss figure, and the current copy
 * starts the next window. The helpers hold no state, so everything that lasts between frames lives
 * in the ServerView.
 */
#include "varlo/online/net_statistics.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/cvar.hpp"
#include "net/connection.hpp"
#include "net/net_simulator.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {

namespace {

constexpr double statistics_window_seconds = 1.0;

// The counters are subtracted as unsigned values, so now must not be below then, and the elapsed
// time must not be 0. From 1000 to 1128 over 2 seconds is 64 per second.
double per_second(std::uint64_t then, std::uint64_t now, double elapsed_seconds) {
    return static_cast<double>(now - then) / elapsed_seconds;
}

}  // namespace

NetCounters net_counters(const Connection& connection, std::uint32_t mispredictions) {
    return {.packets_received = connection.packets_received,
            .packets_sent = connection.packets_sent,
            .bytes_received = connection.bytes_received,
            .bytes_sent = connection.bytes_sent,
            .packets_lost = connection.lost,
            .mispredictions = mispredictions};
}

// Received packets do not include the lost ones, so both are added for the total: 95 received and
// 5 lost in one second give 5 percent.
double incoming_loss_percent(const NetCounters& then, const NetCounters& now, double elapsed_seconds) {
    const double packets_in = per_second(then.packets_received, now.packets_received, elapsed_seconds);
    const double lost = per_second(then.packets_lost, now.packets_lost, elapsed_seconds);
    // The floor of 1 avoids dividing 0 by 0 when nothing arrived. It also lowers the figure when
    // the total is under one packet per second.
    return 100.0 * lost / std::max(packets_in + lost, 1.0);
}

std::string ping_text(std::optional<std::chrono::nanoseconds> round_trip) {
    if (!round_trip) return "-";
    // The cast cuts off the fraction, so 23.9 ms reads as 23 ms.
    return fmt::format("{} ms", std::chrono::duration_cast<std::chrono::milliseconds>(*round_trip).count());
}

std::string net_graph_text(const NetCounters& then, const NetCounters& now, double elapsed_seconds,
                           std::optional<std::chrono::nanoseconds> round_trip, double interpolation_delay_ms) {
    const double packets_in = per_second(then.packets_received, now.packets_received, elapsed_seconds);
    const double kb_in = per_second(then.bytes_received, now.bytes_received, elapsed_seconds) / 1024.0;
    const double packets_out = per_second(then.packets_sent, now.packets_sent, elapsed_seconds);
    const double kb_out = per_second(then.bytes_sent, now.bytes_sent, elapsed_seconds) / 1024.0;
    const double loss_percent = incoming_loss_percent(then, now, elapsed_seconds);
    // The count starts again with each view, so a fresh window never sees it
    // shrink; a counter that did would read as no corrections.
    const std::uint32_t corrected = now.mispredictions >= then.mispredictions ? now.mispredictions - then.mispredictions : 0;
    const double corrections = static_cast<double>(corrected) / elapsed_seconds;
    return fmt::format(
        "\nnet ping {}  in {:.0f}/s {:.1f} KB/s  out {:.0f}/s {:.1f} KB/s\nnet loss in {:.1f}%  corrections {:.0f}/s  "
        "interp {:.0f} ms",
        ping_text(round_trip), packets_in, kb_in, packets_out, kb_out, loss_percent, corrections,
        interpolation_delay_ms);
}

void apply_test_conditions(NetSimulator& simulator, const Console& console, CvarHandle fakeloss,
                           CvarHandle fakelag, CvarHandle fakejitter) {
    simulator.latency = cvar_ms_duration(console, fakelag);
    simulator.jitter = cvar_ms_duration(console, fakejitter);
    // A cvar of 5 becomes 0.05. NaN is tested separately because std::clamp would return it
    // unchanged.
    const float loss = console[fakeloss].number / 100.0f;
    simulator.loss = std::isnan(loss) ? 0.0f : std::clamp(loss, 0.0f, 1.0f);
}

void network_statistics(ClientApp& app) {
    ServerView& view = app.server_view;
    NetClient* client = online_client(view);
    if (client == nullptr) return;
    // This comes before the connection check, so the simulator follows the cvars even while there
    // is no connection to count.
    apply_test_conditions(client->simulator(), app.console, app.cvars.net_fakeloss, app.cvars.net_fakelag,
                          app.cvars.net_fakejitter);
    const Connection* connection = client->connection();
    if (connection == nullptr) return;

    const Instant now = app.frame_start;
    const NetCounters counters = net_counters(*connection, view.prediction.mispredictions);
    // The first frame with a connection only stores the starting counts, since there is nothing
    // earlier to compare them with.
    if (!view.statistics_window) {
        view.statistics_window = NetStatisticsWindow{now, counters};
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - view.statistics_window->started).count();
    // The window closes on the first frame at or past one second, and the rates divide by the real
    // length: a window of 1.25 seconds with 100 packets gives 80 per second.
    if (elapsed < statistics_window_seconds) return;
    view.net_text = net_graph_text(view.statistics_window->counters, counters, elapsed, connection->srtt,
                                   app.interpolation_delay_ms);
    view.loss_percent = static_cast<float>(incoming_loss_percent(view.statistics_window->counters, counters, elapsed));
    // Replaced last, because the text and the loss figure above still read the old window's
    // counts.
    view.statistics_window = NetStatisticsWindow{now, counters};
}

}  // namespace varlo
