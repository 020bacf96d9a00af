#pragma once

// The practice run timer's text as the HUD shows it: seconds and
// milliseconds ("7.042"), minutes in front from the first minute on
// ("1:07.042", "75:00.000"); the time is cut to the millisecond, never
// rounded. Entry point: format_run_timer.

#include <optional>
#include <string>

#include "platform/instant.hpp"

namespace varlo {

// Zero without a start or with a start after `now`.
std::string format_run_timer(std::optional<Instant> start, Instant now);

}  // namespace varlo
