#pragma once

#include <chrono>

#include "platform/instant.hpp"

namespace varlo {

// What the main loop needs of time: the monotonic clock, the wall clock, a
// short sleep that gives up the processor, and the pause between two reads
// of a spin. Tests put a clock of their own in its place.
// A sleep of zero (or negative) length still gives up the rest of the
// thread's time slice once, so a loop that asks for no wait lets others run.
class LoopClock {
public:
    virtual Instant now() = 0;
    virtual std::chrono::system_clock::time_point wall_now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds length) = 0;
    virtual void pause() = 0;

protected:
    LoopClock() = default;
    LoopClock(const LoopClock&) = default;
    LoopClock& operator=(const LoopClock&) = default;
    ~LoopClock() = default;
};

// The system's clocks. The sleep waits on the monotonic clock to an absolute
// instant, so a signal that interrupts it does not cut it short, and is
// accurate to the timer's resolution (well under a millisecond); a zero
// length yields the processor once. The pause is the processor's spin hint.
class SystemLoopClock final : public LoopClock {
public:
    Instant now() override;
    std::chrono::system_clock::time_point wall_now() override;
    void sleep_for(std::chrono::nanoseconds length) override;
    void pause() override;
};

}  // namespace varlo
