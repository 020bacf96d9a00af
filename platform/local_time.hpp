#pragma once

// The wall clock read in the local time zone, for names that people read
// (demo files by hour). The wall time is passed in, so tests choose it.

#include <chrono>
#include <ctime>

namespace varlo {

// The broken-down local time of `wall_now`; all fields zero when the system
// cannot convert it.
std::tm local_time(std::chrono::system_clock::time_point wall_now);

}  // namespace varlo
