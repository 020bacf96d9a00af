// Sound files: the bytes decoded as a game sound file is (WAV or Ogg Vorbis
// picked by the header); a sound that decodes has one or two channels and
// whole frames.
#include <cstddef>
#include <cstdint>
#include <span>

#include "audio/sound_file.hpp"
#include "fuzz/fuzz_input.hpp"

using namespace varlo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Result<audio::Sound> sound = audio::decode_sound(std::span<const uint8_t>(data, size));
    if (!sound) {
        fuzz::check(!sound.error().empty(), "a failure without a text");
        return 0;
    }
    fuzz::check(sound->channels == 1 || sound->channels == 2, "a sound of more than two channels");
    fuzz::check(sound->samples.size() % sound->channels == 0, "a partial frame");
    return 0;
}
