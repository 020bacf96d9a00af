/*
 * Turns WAV and Ogg Vorbis bytes into interleaved float samples and keeps the results by path. A
 * load looks in the cache first; only on a miss does it read the file, choose the container from
 * the leading bytes and decode. Both containers share one decoding path, in which libsndfile reads
 * from memory through callbacks that move a single MemoryFile position, and the finished samples
 * pass through make_sound. A read of nothing can mean the end or an error, so the library's error
 * state is asked after each read loop.
 */
#include "audio/sound_file.hpp"

#include <fmt/format.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>

#include "common/text.hpp"

namespace varlo::audio {
namespace {

// Decoded in blocks of this many frames: a stream's stated length is never
// trusted for sizing (a cut Ogg stream states the largest count there is).
constexpr sf_count_t block_frames = 4096;

// libsndfile reads from memory through these callbacks.
struct MemoryFile {
    // Borrowed, not copied: the bytes must outlive the open libsndfile handle.
    std::span<const uint8_t> bytes;
    // Seeking and reading both keep this within 0..length, so the count of bytes left cannot go
    // negative.
    sf_count_t position = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto length = static_cast<sf_count_t>(file.bytes.size());
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = file.position + offset;
    if (whence == SEEK_END) target = length + offset;
    // The end itself is a valid target, and a read there gives 0 bytes. In a 100-byte file,
    // SEEK_END with -10 gives 90 and SEEK_SET with 100 is accepted, while 101 or -1 is refused and
    // leaves the position as it was.
    if (target < 0 || target > length) return -1;
    file.position = target;
    return file.position;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user) {
    auto& file = *static_cast<MemoryFile*>(user);
    const auto left = static_cast<sf_count_t>(file.bytes.size()) - file.position;
    // With 10 bytes left, a request for 4096 takes 10, and the next one takes 0, which the library
    // sees as the end of the file.
    const sf_count_t taken = std::clamp<sf_count_t>(count, 0, left);
    if (taken > 0) {
        std::memcpy(destination, file.bytes.data() + file.position, static_cast<std::size_t>(taken));
    }
    file.position += taken;
    return taken;
}

sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Owns a handle that opened successfully and closes it on every return path. Copying is deleted
// because two owners would close the same handle twice.
class OpenFile {
public:
    explicit OpenFile(SNDFILE* file) : file_(file) {}
    ~OpenFile() { sf_close(file_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    SNDFILE* get() const { return file_; }

private:
    SNDFILE* file_;
};

std::string subtype_name(int format) {
    SF_FORMAT_INFO info{};
    // The container bits are masked off so that the lookup names the sample encoding and not the
    // file type.
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || info.name == nullptr) {
        return fmt::format("0x{:04x}", info.format);
    }
    return info.name;
}

bool accepted_wav_subtype(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return true;
        default:
            return false;
    }
}

// The whole stream, block by block. libsndfile's float reading of integer
// PCM already is value × 2^-(bits-1), and it centres unsigned 8-bit data.
std::vector<float> read_floats(SNDFILE* file, int channels) {
    std::vector<float> samples;
    std::vector<float> block(static_cast<std::size_t>(block_frames) * static_cast<std::size_t>(channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, block.data(), block_frames);
        if (got <= 0) break;
        // The library counts frames, the vector counts single values: 100 stereo frames append 200
        // floats.
        samples.insert(samples.end(), block.begin(), block.begin() + got * channels);
    }
    return samples;
}

// Dividing by 32768 maps -32768 to exactly -1 and 32767 to just under 1. The frames are counted as
// they arrive so that the caller can compare them with the length the stream states.
std::vector<float> read_shorts_as_floats(SNDFILE* file, int channels, sf_count_t& frames_read) {
    std::vector<float> samples;
    std::vector<short> block(static_cast<std::size_t>(block_frames) * static_cast<std::size_t>(channels));
    frames_read = 0;
    for (;;) {
        const sf_count_t got = sf_readf_short(file, block.data(), block_frames);
        if (got <= 0) break;
        frames_read += got;
        const auto count = static_cast<std::size_t>(got * channels);
        for (std::size_t index = 0; index < count; ++index) {
            samples.push_back(static_cast<float>(block[index]) / 32768.0f);
        }
    }
    return samples;
}

enum class Container { wav, ogg };

Result<Sound> decode_with_libsndfile(std::span<const uint8_t> bytes, Container container) {
    MemoryFile memory{bytes, 0};
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (handle == nullptr) return failure(sf_strerror(nullptr));
    // Declared after the MemoryFile and so destroyed before it: sf_close may still use the
    // callbacks, which need that object alive.
    OpenFile file(handle);
    if (info.channels <= 0) return failure("the file has no channels");
    const auto rate = static_cast<uint32_t>(std::max(info.samplerate, 0));
    const auto channels = static_cast<uint16_t>(std::min(info.channels, 65535));

    if (container == Container::wav) {
        if (!accepted_wav_subtype(info.format)) {
            return failure(fmt::format("unsupported wav sample format: {}", subtype_name(info.format)));
        }
        std::vector<float> samples = read_floats(file.get(), info.channels);
        if (sf_error(file.get()) != SF_ERR_NO_ERROR) return failure(sf_strerror(file.get()));
        return make_sound(rate, channels, std::move(samples));
    }

    // An Ogg container can carry other codecs, so the bytes "OggS" alone do not prove Vorbis.
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_VORBIS) {
        return failure(fmt::format("unsupported ogg stream: {}", subtype_name(info.format)));
    }
    // A stream cut short opens with an unknown length and then decodes what
    // is there without complaint; only a whole stream states its length.
    if (info.frames == SF_COUNT_MAX || info.frames < 0) return failure("the ogg vorbis stream is cut short");
    sf_count_t frames_read = 0;
    std::vector<float> samples = read_shorts_as_floats(file.get(), info.channels, frames_read);
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) return failure(sf_strerror(file.get()));
    // Catches a stream that states its length but ends early without raising a library error.
    if (frames_read < info.frames) return failure("the ogg vorbis stream is cut short");
    return make_sound(rate, channels, std::move(samples));
}

}  // namespace

SoundCache make_sound_cache(std::chrono::system_clock::time_point now) {
    SoundCache cache;
    const auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // The generator must not start at 0, because a xorshift state of 0 stays 0; adding 1 keeps a
    // clock at exactly 1970 off that value.
    cache.rng = since_epoch < 0 ? 1 : static_cast<uint64_t>(since_epoch) + 1;
    return cache;
}

Sound make_sound(uint32_t rate, uint16_t channels, std::vector<float> samples) {
    Sound sound;
    sound.rate = rate;
    if (channels > 2) {
        // Integer division leaves out an incomplete last frame. With 6 channels, 6000 samples are
        // 1000 frames and become 2000 samples; frame 3 keeps samples 18 and 19.
        const std::size_t frames = samples.size() / channels;
        sound.samples.resize(frames * 2);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            sound.samples[2 * frame] = samples[frame * channels];
            sound.samples[2 * frame + 1] = samples[frame * channels + 1];
        }
        sound.channels = 2;
        return sound;
    }
    sound.samples = std::move(samples);
    sound.channels = channels == 0 ? 1 : channels;
    return sound;
}

Result<Sound> decode_sound(std::span<const uint8_t> bytes) {
    // The size is tested first so that the comparison stays inside the data; input under four
    // bytes falls through to the failure.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return decode_with_libsndfile(bytes, Container::wav);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return decode_with_libsndfile(bytes, Container::ogg);
    return failure("not a wav or ogg file");
}

Result<SharedSound> load_sound(SoundCache& cache, std::string_view path, GameFiles& files) {
    std::string key = ascii_lower(path);
    // Lower-casing makes paths that differ only in ASCII case share one entry, and so one Sound
    // object, which matters because the mixer compares sounds by identity.
    if (auto known = cache.sounds.find(key); known != cache.sounds.end()) {
        if (!known->second) return failure("no such file");
        return known->second;
    }
    std::optional<std::vector<uint8_t>> bytes = read_game_file(files, key);
    if (!bytes) {
        cache.sounds.emplace(std::move(key), nullptr);
        return failure("no such file");
    }
    Result<Sound> sound = decode_sound(*bytes);
    if (!sound) return failure(sound.error());
    SharedSound shared = std::make_shared<const Sound>(std::move(*sound));
    cache.sounds.emplace(std::move(key), shared);
    return shared;
}

}  // namespace varlo::audio
