#pragma once

// The one rate limiter of the host: a bucket that holds up to `Burst`
// tokens and gains `PerSecond` of them each second. A default bucket is full.
// Entry point: take_token. Pure: the caller passes the time in.

#include <algorithm>
#include <chrono>

#include "common/console.hpp"

namespace varlo {

template <float Burst, float PerSecond>
struct TokenBucket {
    static constexpr float burst = Burst;
    static constexpr float per_second = PerSecond;

    float tokens = Burst;
    Instant updated{};  // the time the tokens were last counted
};

// Refills the bucket for the time since it was last counted, then takes one
// token; false (nothing taken) when less than one is left. A clock that went
// back refills nothing but moves the base with it.
template <float Burst, float PerSecond>
bool take_token(TokenBucket<Burst, PerSecond>& bucket, Instant now) {
    if (now > bucket.updated) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        const double refilled = static_cast<double>(bucket.tokens) + seconds * static_cast<double>(PerSecond);
        bucket.tokens = static_cast<float>(std::min(refilled, static_cast<double>(Burst)));
    }
    bucket.updated = now;
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace varlo
