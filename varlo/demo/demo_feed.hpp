#pragma once

// What the main loop hands the demo state as play goes on: the connected
// event, every frame, every decoded snapshot and every reliable text from
// the server. These run the recording and the replay buffer together and
// return the lines to print, in order. Entry points: demo_connected,
// demo_frame, demo_snapshot, demo_server_text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/move_records.hpp"
#include "game/wire.hpp"
#include "platform/instant.hpp"
#include "varlo/demo/demo_state.hpp"

namespace varlo {

// The connection is made: the client number is kept, the newest snapshot
// number of the connection before is forgotten, and a recording starts
// at the next snapshot when cl_replays and cl_autorecord are both not 0.
void demo_connected(DemoState& state, std::uint64_t client_number, float cl_replays, float cl_autorecord);

// Once per frame: the replay buffer's keep length from the cvars (0 empties
// it), and the end of the open recording when cl_replays is 0 or the server
// connection is gone ("demo saved: {}" or its failure). cl_replays 0 also
// cancels a pending autorecord start.
std::optional<std::string> demo_frame(DemoState& state, float cl_replays, float cl_replaybuffer, bool connected);

// A snapshot from the server after the main loop decoded it (never one of a
// playing demo), with the local input of this moment. A snapshot not newer
// than the newest one taken before is skipped. Otherwise a pending autorecord
// starts first (its line printed), then the recording and the buffer take
// the snapshot.
std::vector<std::string> demo_snapshot(DemoState& state, const Snapshot& snapshot, const UserCmd& input, Instant now,
                                       WallTime wall_now);

// A reliable text from the server as the main loop handles it: kept when it
// is a state text, then written into the recording and the newest segment.
// Returns the stop line of a failed recording write.
std::optional<std::string> demo_server_text(DemoState& state, std::string_view text, Instant now);

}  // namespace varlo
