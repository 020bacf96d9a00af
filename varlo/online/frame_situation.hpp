#pragma once

// Where the player is this frame, settled once right after the server's
// input: watching a demo, on a server, spectating, in the offline game or
// in the menu. The handlers, the voice step, the HUD and the input step read
// these flags instead of looking at the source again. Offline bots leave
// whenever the offline practice game is not what runs.
// Its records are Situation and OfflineBot (records/online_records.hpp).
// Entry point: settle_situation.

#include "varlo/online/records/online_records.hpp"

namespace varlo {

struct ClientApp;

// Rewrites app.situation; outside offline practice every offline bot's
// fight ends as "left" and its slot is freed.
void settle_situation(ClientApp& app);

}  // namespace varlo
