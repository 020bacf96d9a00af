#pragma once

// The one rate limiter of the host: a bucket that holds up to
// `Rates::burst` tokens and gains `Rates::per_second` of them each second. A
// default bucket is full. Entry point: take_token. Pure: the caller passes
// the time in. The rates come in a type of their own rather than as float
// template arguments, which not every compiler the fuzz build uses takes.

#include <algorithm>
#include <chrono>

#include "common/console.hpp"

namespace varlo {

template <class Rates>
struct TokenBucket {
    static constexpr float burst = Rates::burst;
    static constexpr float per_second = Rates::per_second;

    float tokens = burst;
    Instant updated{};  // the time the tokens were last counted
};

// Refills the bucket for the time since it was last counted, then takes one
// token; false (nothing taken) when less than one is left. A clock that went
// back refills nothing but moves the base with it.
template <class Rates>
bool take_token(TokenBucket<Rates>& bucket, Instant now) {
    if (now > bucket.updated) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        const double refilled = static_cast<double>(bucket.tokens) + seconds * static_cast<double>(Rates::per_second);
        bucket.tokens = static_cast<float>(std::min(refilled, static_cast<double>(Rates::burst)));
    }
    bucket.updated = now;
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace varlo
