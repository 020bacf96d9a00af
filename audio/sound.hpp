#pragma once

// A decoded sound: interleaved float samples with their rate and channel
// count. Immutable once made and shared by an atomic reference count between
// the sound cache, the mixer and callers; the mixer tells sounds apart by
// identity (the shared object), never by content.

#include <cstdint>
#include <memory>
#include <vector>

namespace varlo::audio {

struct Sound {
    std::vector<float> samples;  // interleaved, nominally -1..1
    uint32_t rate = 0;           // frames per second
    uint16_t channels = 1;       // 1 or 2

    std::size_t frame_count() const { return channels == 0 ? 0 : samples.size() / channels; }
};

using SharedSound = std::shared_ptr<const Sound>;

}  // namespace varlo::audio
