#pragma once

// The player's own connection under test conditions and in figures: every
// frame the net_fakeloss, net_fakelag and net_fakejitter cvars go into the
// connection's simulator, and once a second the counters of the last
// window become the network graph's text (the counters and their window
// are records/net_counters.hpp). Entry points: net_counters,
// incoming_loss_percent, ping_text, network_statistics, net_graph_text,
// apply_test_conditions.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/console.hpp"
#include "platform/instant.hpp"
#include "varlo/online/records/net_counters.hpp"

namespace varlo {

struct ClientApp;
struct Connection;
struct NetSimulator;

NetCounters net_counters(const Connection& connection, std::uint32_t mispredictions);

// The share of incoming packets lost over the window, percent.
double incoming_loss_percent(const NetCounters& then, const NetCounters& now, double elapsed_seconds);

// "{} ms" with the round trip in whole milliseconds, "-" without a sample.
std::string ping_text(std::optional<std::chrono::nanoseconds> round_trip);

// The two lines of the network graph over a window of `elapsed_seconds`:
// the ping ("-" before the first round trip), packets and KB per second
// both ways, the share of incoming packets lost, the prediction corrections
// per second and the interpolation delay. Starts with a line break.
std::string net_graph_text(const NetCounters& then, const NetCounters& now, double elapsed_seconds,
                           std::optional<std::chrono::nanoseconds> round_trip, double interpolation_delay_ms);

// The simulator's lag and jitter from their cvars in milliseconds (not above
// 0 is none), its loss from the percent cvar, limited to 0..1 (not a number
// is none).
void apply_test_conditions(NetSimulator& simulator, const Console& console, CvarHandle fakeloss,
                           CvarHandle fakelag, CvarHandle fakejitter);

// The frame's step, online only: the test conditions, then, while
// connected, the net text once the window is a second old (the first window
// starts at the first connected frame).
void network_statistics(ClientApp& app);

}  // namespace varlo
