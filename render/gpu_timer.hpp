#pragma once

// How long the GPU spends on a frame, from begin_frame to end_frame, without
// ever waiting for it: a ring of six sets of two timestamp queries. Each
// frame stamps one set; six frames later, before the set is reused, its
// result is read only if the driver says it is available, else that frame's
// time is lost. Entry points: GpuTimer::create, frame_start, frame_end,
// last_gpu_time_ms.
//
// Both stamps are flushed at once: llvmpipe, which bins a frame and
// rasterises it only when the work is flushed, records a stamp when the last
// of its tiles reaches it, so a start stamp left in the frame's batch reads
// almost at the frame's end. The frame counts from the later of its start
// stamp and the GPU clock when end_frame hands its work over, so the time
// such a driver sits idle while the CPU records the frame is not the GPU's;
// the time the renderer's thread spent held in the driver before the
// hand-over (llvmpipe rasterises a full batch at once and makes the next
// draw wait for it) is added, since that was the GPU's work too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/result.hpp"

namespace varlo {

class GpuTimer {
public:
    static constexpr std::size_t set_count = 6;

    static Result<GpuTimer> create();
    GpuTimer(GpuTimer&& other) noexcept;
    GpuTimer& operator=(GpuTimer&& other) noexcept;
    GpuTimer(const GpuTimer&) = delete;
    GpuTimer& operator=(const GpuTimer&) = delete;
    ~GpuTimer();

    // Reads the current set back when it was issued six frames ago, then
    // stamps its start.
    void frame_start();
    // Hands the frame's work over (a flush), notes the GPU clock, stamps the
    // current set's end, marks it issued and moves to the next.
    // `held_ms`: how long the thread was held in the driver before.
    void frame_end(float held_ms = 0);

    std::optional<float> last_gpu_time_ms() const { return last_gpu_time_ms_; }
    std::size_t current() const { return current_; }

    // Deletes the queries (while the context is current); once is enough.
    void release();

private:
    struct QuerySet {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        std::uint64_t handed_over = 0;
        float held_ms = 0;
        bool issued = false;
    };
    GpuTimer() = default;

    std::array<QuerySet, set_count> sets_{};
    std::size_t current_ = 0;
    std::optional<float> last_gpu_time_ms_;
};

}  // namespace varlo
