#pragma once

// How many helper threads a batch of parallel jobs asks for on this machine
// (the map load's workers, the visible lists' pool).
//
// Entry point: helper_threads.

#include <cstddef>

namespace varlo {

// One fewer than the machine's cores, at most `most`.
std::size_t helper_threads(std::size_t most);

}  // namespace varlo
