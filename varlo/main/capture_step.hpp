#pragma once

// The capture at the end of a frame that asked for one: the stats of the
// frame as it stands, then the back buffer, both written into the data
// folder's captures folder, and one console line saying where or why not.
// Entry points: frame_capture_stats, capture_step.

#include "varlo/capture/capture_stats.hpp"

namespace varlo {

struct ClientApp;

// The 23 values of the stats file, from the frame's state at this point.
CaptureStats frame_capture_stats(const ClientApp& app);

// Saves the capture named by capture_request (a name that is not a plain
// file name is refused); the request is none afterwards.
void capture_step(ClientApp& app);

}  // namespace varlo
