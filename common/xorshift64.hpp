#pragma once

#include <cstdint>

namespace varlo {

// One step of xorshift64 (shifts 13, 7, 17): the new state is also the output.
constexpr uint64_t xorshift64_step(uint64_t& state) {
    uint64_t x = state;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state = x;
    return x;
}

// A 32-bit draw: bits 16 to 47 of the next output.
constexpr uint32_t xorshift64_draw(uint64_t& state) { return static_cast<uint32_t>(xorshift64_step(state) >> 16); }

}  // namespace varlo
