#pragma once

// The cvars that drive the testing simulator, registered for the client or
// the dedicated server, and their copy into a NetSimulator.

#include "common/console.hpp"
#include "net/net_simulator.hpp"

namespace varlo {

// The three testing cvars that feed a simulator.
struct SimulatorCvars {
    CvarHandle loss;    // net_fakeloss: percent
    CvarHandle lag;     // net_fakelag: milliseconds
    CvarHandle jitter;  // net_fakejitter: milliseconds
};

// The same cvars with the client's help texts or the dedicated server's.
SimulatorCvars register_client_simulator_cvars(Console& console);
SimulatorCvars register_server_simulator_cvars(Console& console);

// A loss percentage as a probability: / 100 in 32-bit float, clamped to 0..1;
// NaN gives 0.
float loss_from_percent(float percent);

// Copies the cvars' current values into the simulator.
void set_simulator_from_cvars(NetSimulator& simulator, const Console& console, const SimulatorCvars& cvars);

}  // namespace varlo
