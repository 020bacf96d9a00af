/*
 * Removes noise from voice frames with speexdsp, converting float samples to 16-bit and back
 * around a single in-place call. The library's state lives as long as the object and carries its
 * noise estimate from frame to frame. One object should therefore be given the consecutive frames
 * of one stream.
 */
#include "audio/noise_suppressor.hpp"

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace varlo::audio {
namespace {

class SpeexNoiseSuppressor final : public NoiseSuppressor {
public:
    SpeexNoiseSuppressor() : state_(speex_preprocess_state_init(static_cast<int>(noise_frame_samples), 48000)) {
        int on = 1;
        speex_preprocess_ctl(state_, SPEEX_PREPROCESS_SET_DENOISE, &on);
    }
    ~SpeexNoiseSuppressor() override { speex_preprocess_state_destroy(state_); }
    // The state is a raw owned pointer; a copy would destroy it a second time.
    SpeexNoiseSuppressor(const SpeexNoiseSuppressor&) = delete;
    SpeexNoiseSuppressor& operator=(const SpeexNoiseSuppressor&) = delete;

    // speexdsp works on 16-bit samples: clamped and rounded on the way in.
    void process(std::span<const float, noise_frame_samples> in, std::span<float, noise_frame_samples> out) override {
        std::array<spx_int16_t, noise_frame_samples> frame{};
        for (std::size_t index = 0; index < noise_frame_samples; ++index) {
            // NaN is replaced first because std::clamp lets it through and it has no integer
            // value. 40,000 becomes 32,767, and 12.6 is then rounded to 13.
            const float clamped = std::isnan(in[index]) ? 0.0f : std::clamp(in[index], -32767.0f, 32767.0f);
            frame[index] = static_cast<spx_int16_t>(std::lround(clamped));
        }
        // The result overwrites `frame`, so the loop below reads the denoised samples.
        speex_preprocess_run(state_, frame.data());
        for (std::size_t index = 0; index < noise_frame_samples; ++index) out[index] = static_cast<float>(frame[index]);
    }

private:
    SpeexPreprocessState* state_;
};

}  // namespace

std::unique_ptr<NoiseSuppressor> speex_noise_suppressor() { return std::make_unique<SpeexNoiseSuppressor>(); }

}  // namespace varlo::audio
