#include "net/net_simulator_cvars.hpp"

#include <string_view>

#include "common/cvar.hpp"

namespace varlo {
namespace {

constexpr std::string_view jitter_help = "testing: add a random 0..this many ms to each packet's delay";

}  // namespace

SimulatorCvars register_client_simulator_cvars(Console& console) {
    return {
        register_cvar(console, "net_fakeloss", "0", "testing: % of our outgoing packets thrown away (0-100)"),
        register_cvar(console, "net_fakelag", "0", "testing: delay our outgoing packets by this many ms"),
        register_cvar(console, "net_fakejitter", "0", jitter_help),
    };
}

SimulatorCvars register_server_simulator_cvars(Console& console) {
    return {
        register_cvar(console, "net_fakeloss", "0", "testing: % of outgoing packets thrown away (0-100)"),
        register_cvar(console, "net_fakelag", "0", "testing: delay outgoing packets by this many ms"),
        register_cvar(console, "net_fakejitter", "0", jitter_help),
    };
}

float loss_from_percent(float percent) {
    const float probability = percent / 100.0f;
    if (!(probability > 0.0f)) return 0.0f;
    return probability < 1.0f ? probability : 1.0f;
}

void set_simulator_from_cvars(NetSimulator& simulator, const Console& console, const SimulatorCvars& cvars) {
    simulator.loss = loss_from_percent(console[cvars.loss].number);
    simulator.latency = cvar_ms_duration(console, cvars.lag);
    simulator.jitter = cvar_ms_duration(console, cvars.jitter);
}

}  // namespace varlo
