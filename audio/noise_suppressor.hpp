#pragma once

// The noise suppressor of outgoing voice, behind one small interface: it
// takes 10 ms frames of 480 samples of 48 kHz audio scaled to ±32767 and
// gives back a frame of the same size.
//
// speex_noise_suppressor() is speexdsp's preprocessor with denoising on. It
// treats a steady tone as noise too (about -15 dB after a second), so tone
// measurements switch suppression off.

#include <memory>
#include <span>

namespace varlo::audio {

inline constexpr std::size_t noise_frame_samples = 480;

class NoiseSuppressor {
public:
    virtual ~NoiseSuppressor() = default;
    virtual void process(std::span<const float, noise_frame_samples> in, std::span<float, noise_frame_samples> out) = 0;
};

std::unique_ptr<NoiseSuppressor> speex_noise_suppressor();

}  // namespace varlo::audio
