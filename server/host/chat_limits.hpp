#pragma once

// One client's chat flood state, kept in its slot record. Data only.

#include <deque>
#include <optional>
#include <string>

#include "common/console.hpp"

namespace varlo {

// One client's chat flood state; a default record is the fresh state a
// connect gives the slot.
struct ChatLimits {
    std::deque<Instant> recent;  // acceptance times of the last 5 seconds, oldest first
    std::optional<std::string> last_text;
    Instant last_time{};
    std::optional<Instant> muted_until;
};

}  // namespace varlo
