#pragma once

// Where the player is this frame, settled once right after the server's
// input: watching a demo, on a server, spectating, in the offline game or
// in the menu. The handlers, the voice step, the HUD and the input step read
// these flags instead of looking at the source again. Offline bots leave
// whenever the offline practice game is not what runs.
// Entry points: Situation, OfflineBot, settle_situation.

#include <cstdint>
#include <vector>

#include "varlo/bots/bot_steer.hpp"

namespace varlo {

struct ClientApp;

struct Situation {
    bool watching_demo = false;
    bool in_game = false;
    bool not_in_game = true;
    bool off_server = true;
    bool spectator_view = false;
    bool passive = true;
    bool online_practice = false;
    bool local_game = false;
    bool offline_practice = false;
    bool operator==(const Situation&) const = default;
};

// A bot of the offline practice game: the local game's slot it plays in and
// how it steers there.
struct OfflineBot {
    std::uint64_t slot = 0;
    BotMove steering;
};

// Rewrites app.situation; outside offline practice every offline bot's
// fight ends as "left" and its slot is freed.
void settle_situation(ClientApp& app);

}  // namespace varlo
