#pragma once

// Sound files: WAV and Ogg Vorbis bytes decoded into a Sound, and the cache
// that keeps every sound the client loaded, and every path that was missing,
// for the whole run.
//
// Entry points: decode_sound (bytes to a Sound; the decoder is picked by the
// first four bytes, never by the name), make_sound (at most two channels),
// load_sound (a game path through the cache and the game files).
//
// Failure texts: "no such file" (remembered for the rest of the run), "not a
// wav or ogg file", "unsupported wav sample format: {}", "unsupported ogg
// stream: {}", "the ogg vorbis stream is cut short", and libsndfile's own
// texts for broken files. Decoding failures are not remembered: the next
// request reads and decodes the file again.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio/sound.hpp"
#include "common/game_files.hpp"
#include "platform/result.hpp"

namespace varlo::audio {

struct SoundCache {
    // By lower-cased game path; an empty pointer marks a path with no file.
    std::unordered_map<std::string, SharedSound> sounds;
    uint64_t rng = 1;  // the xorshift state that picks a slot's default file
};

// An empty cache whose generator starts at the nanoseconds since 1970 plus 1
// (1 for a clock before 1970).
SoundCache make_sound_cache(std::chrono::system_clock::time_point now);

// Keeps the first two channels of every whole frame of a wider sound; a
// channel count of 0 becomes 1.
Sound make_sound(uint32_t rate, uint16_t channels, std::vector<float> samples);

// WAV: integer PCM of 8 to 32 bits (value × 2^-(bits-1); 8-bit WAV data is
// unsigned and is centred first) and 32-bit float as stored. Ogg Vorbis: read
// as 16-bit samples ÷ 32768.
Result<Sound> decode_sound(std::span<const uint8_t> bytes);

// The sound of a game path, decoded once per run.
Result<SharedSound> load_sound(SoundCache& cache, std::string_view path, GameFiles& files);

}  // namespace varlo::audio
