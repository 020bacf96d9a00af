#pragma once

// Waiting for an event in the process tests: a check repeated about every
// millisecond until it holds or a deadline passes. The deadline only bounds
// a test that fails; a passing one waits exactly as long as its event
// takes, however busy the machine.

#include <chrono>
#include <thread>

namespace varlo::test {

// Long enough that only a fault, never a loaded machine, reaches it.
inline constexpr std::chrono::milliseconds event_limit{30'000};

// Runs `check` (which may also do a step of work, such as polling a client)
// until it gives true or the limit passes; whether it did.
template <typename Check>
bool wait_until(Check check, std::chrono::milliseconds limit = event_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace varlo::test
