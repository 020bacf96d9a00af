/*
 * Measures GPU time per frame with pairs of timestamp queries kept in a ring. frame_start first
 * collects what an earlier round left in the current set, then stamps the start; frame_end stamps
 * the end and advances the ring, so the two must be called in turn, in that order. The queries
 * belong to one timer object, and a move takes them away from the source.
 */
#include "render/gpu_timer.hpp"

#include <epoxy/gl.h>

#include <utility>

#include "render/frame_timing.hpp"
#include "render/gpu_errors.hpp"

namespace varlo {

namespace {

// GL timestamps count nanoseconds; there is no disjoint query in desktop GL.
constexpr std::uint64_t timestamp_frequency = 1'000'000'000;

// The query's value when the driver already has it, else 0 (not ready).
std::uint64_t ready_value(GLuint query) {
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (available != GL_TRUE) return 0;
    GLuint64 value = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &value);
    return value;
}

}  // namespace

Result<GpuTimer> GpuTimer::create() {
    GpuTimer timer;
    clear_gl_errors();
    for (QuerySet& set : timer.sets_) {
        glCreateQueries(GL_TIMESTAMP, 1, &set.start);
        glCreateQueries(GL_TIMESTAMP, 1, &set.end);
    }
    if (Status made = gl_call_status("glCreateQueries"); !made) return failure(made.error());
    return timer;
}

// The source is left with query names of 0, so its destructor deletes nothing that now belongs
// here.
GpuTimer::GpuTimer(GpuTimer&& other) noexcept
    : sets_(std::exchange(other.sets_, {})),
      current_(other.current_),
      last_gpu_time_ms_(other.last_gpu_time_ms_) {}

GpuTimer& GpuTimer::operator=(GpuTimer&& other) noexcept {
    if (this != &other) {
        // This timer's own queries must go before their names are overwritten, or they would leak.
        release();
        sets_ = std::exchange(other.sets_, {});
        current_ = other.current_;
        last_gpu_time_ms_ = other.last_gpu_time_ms_;
    }
    return *this;
}

GpuTimer::~GpuTimer() { release(); }

void GpuTimer::release() {
    for (QuerySet& set : sets_) {
        if (set.start != 0) glDeleteQueries(1, &set.start);
        if (set.end != 0) glDeleteQueries(1, &set.end);
        set = QuerySet{};
    }
}

void GpuTimer::frame_start() {
    QuerySet& set = sets_[current_];
    if (set.issued) {
        const TimerReadback readback{.frequency = timestamp_frequency,
                                     .disjoint = false,
                                     .start = ready_value(set.start),
                                     .end = ready_value(set.end),
                                     .handed_over = set.handed_over};
        // When the readback yields no time, the last known one stays in place.
        if (const std::optional<float> ms = gpu_frame_time_ms(readback)) last_gpu_time_ms_ = *ms + set.held_ms;
        set.issued = false;  // a set whose result was not ready is lost
    }
    glQueryCounter(set.start, GL_TIMESTAMP);
    glFlush();
}

void GpuTimer::frame_end(float held_ms) {
    QuerySet& set = sets_[current_];
    set.held_ms = held_ms;
    glFlush();
    // The GPU's clock now, read without waiting for any of its work.
    GLint64 now = 0;
    glGetInteger64v(GL_TIMESTAMP, &now);
    // A reading that is not positive is stored as 0, since a negative one would become a huge
    // unsigned time.
    set.handed_over = now > 0 ? static_cast<std::uint64_t>(now) : 0;
    glQueryCounter(set.end, GL_TIMESTAMP);
    glFlush();
    set.issued = true;
    current_ = (current_ + 1) % set_count;
}

}  // namespace varlo
