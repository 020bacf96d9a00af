/*
 * Converts through localtime_r into a buffer of its own, so concurrent calls share no static
 * result.
 */
#include "platform/local_time.hpp"

#include <time.h>

namespace varlo {

std::tm local_time(std::chrono::system_clock::time_point wall_now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(wall_now);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) local = std::tm{};
    return local;
}

}  // namespace varlo
