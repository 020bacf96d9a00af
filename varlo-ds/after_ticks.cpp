/*
 * Sends the snapshots first, then hands the entity list that this returns to the demo recorder and
 * prints the lines it gives back. after_ticks_step packs both into a callable for the loop.
 */
#include "varlo-ds/after_ticks.hpp"

#include <string>
#include <utility>
#include <vector>

#include "common/output.hpp"
#include "common/version_tag.hpp"
#include "server/host/server_demo_recorder.hpp"
#include "server/host/snapshot_assembly.hpp"

namespace varlo {

void send_snapshots_and_record_demo(DedicatedServer& server, Instant now,
                                    std::chrono::system_clock::time_point wall_now) {
    const std::vector<EntityState> entities =
        assemble_and_send_snapshots(server.host, server.game, server.loop.visible, server.console, now);
    for (std::string& line : record_server_demo(server.host.demo_recorder, server.game, server.console, entities,
                                                version_tag, wall_now)) {
        console_print(server.console, std::move(line));
    }
}

std::function<void(DedicatedServer&, Instant)> after_ticks_step(LoopClock& clock) {
    // The clock is captured by reference, so it must outlive the returned function; the wall time
    // is read anew at each call.
    return [&clock](DedicatedServer& server, Instant now) {
        send_snapshots_and_record_demo(server, now, clock.wall_now());
    };
}

}  // namespace varlo
