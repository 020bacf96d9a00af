#pragma once

// The frame loop's time arithmetic, apart from the clock: the history of
// recent frame times and its mean and largest entry, the game time a frame
// advances by (slowed in offline practice), the menu's frame-cap sleep, and
// the text for how a handed-over version ended. Pure: "now" and every length
// are passed in.
// Entry points: FrameHistory, average_frame_ms, frame_step, menu_cap_sleep,
// exit_status_text, handover_closed_line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varlo {

// The last frame times, oldest first; once full, each new one drops the
// oldest. Its storage is reserved once, so a frame never allocates for it.
class FrameHistory {
public:
    static constexpr std::size_t capacity = 1000;

    FrameHistory();

    void push(std::chrono::nanoseconds frame_dt);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The index-th entry counted from the oldest.
    std::chrono::nanoseconds at(std::size_t index) const;

private:
    std::vector<std::chrono::nanoseconds> entries_;
    std::size_t oldest_ = 0;  // where the oldest entry sits once the ring is full
};

// Mean and largest entry of the history in milliseconds; both 0 when it is
// empty.
struct FrameMs {
    double mean = 0;
    double largest = 0;
};
FrameMs average_frame_ms(const FrameHistory& history);

// The game time of a frame: frame_dt itself, except in an offline practice
// game, where it is slowed by min(1, max(0.1, timescale)) (a timescale that
// is not a number leaves it as it is), to the nearest nanosecond.
std::chrono::nanoseconds frame_step(std::chrono::nanoseconds frame_dt, bool offline_practice, float timescale);

// How long the menu sleeps after a frame that has run for `since_frame_start`
// so that the menu stays near 60 frames per second: the rest of 16.667 ms,
// zero once that is used up and after a frame of a second or more (a zero
// sleep only gives up the time slice).
std::chrono::nanoseconds menu_cap_sleep(std::chrono::nanoseconds since_frame_start);

// "exit code: 137"; a code that is negative as a signed 32-bit number (the
// status words of a crash) in lower-case hexadecimal: "exit code: 0xc0000005".
std::string exit_status_text(std::uint32_t code);

// The console line when a handed-over version ended before it took over.
std::string handover_closed_line(std::uint32_t code);

}  // namespace varlo
