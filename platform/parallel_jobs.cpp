/*
 * Leaves one core to the caller; an unknown core count of 0 gives no helpers.
 */
#include "platform/parallel_jobs.hpp"

#include <algorithm>
#include <thread>

namespace varlo {

std::size_t helper_threads(std::size_t most) {
    const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    return std::min(most, cores - 1);
}

}  // namespace varlo
