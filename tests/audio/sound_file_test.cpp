// Sound files: the decoders picked by the header, sample values, channel
// folding, refusals, the cache's memory of missing paths, and the free game
// data's sounds.
#include "audio/sound_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::audio {
namespace {

using testing::as_bytes;
using testing::pcm_wav;

// Feeds sound bytes to decode_sound directly, or writes them under a temporary folder and asks
// load_sound for them, then checks the rate, channel count, samples or error text that comes back.
// This helper makes the GameFiles for the second route, with that folder as its one source. The
// cache tests depend on the order of their steps: a path is requested, the file on disk is written
// or mended, and the same path is requested again. The last two tests read the game's own packages
// and are skipped when those aren't there.
GameFiles folder_files(const std::filesystem::path& folder) {
    GameFiles files;
    files.sources.emplace_back(FolderSource{folder});
    return files;
}

// Signed samples are divided by two to the power of their bits less one, so the lowest value gives
// exactly -1 and the highest stays just under 1. Eight-bit samples are unsigned with their middle
// at 128: 255 becomes (255 - 128) / 128 = 0.9921875, and 0 becomes -1.
TEST(SoundFile, IntegerWavSamplesScaleByTheirBitCount) {
    struct Case {
        int bits;
        std::vector<int64_t> raw;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {16, {0x8000, 0x7fff, 0}, {-1.0f, 32767.0f / 32768.0f, 0.0f}},
        {8, {255, 128, 0}, {0.9921875f, 0.0f, -1.0f}},
        {24, {0x800000, 0x7fffff, 0x000001}, {-1.0f, 8388607.0f / 8388608.0f, 1.0f / 8388608.0f}},
        {32, {0x80000000, 0x40000000}, {-1.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        // pcm_wav writes the low bytes of each raw value, so 0x8000 at 16 bits is stored as 00 80
        // and has to be read back as -32768, not as 32768.
        Result<Sound> sound = decode_sound(as_bytes(pcm_wav(c.bits, 1, 22050, c.raw)));
        ASSERT_TRUE(sound) << c.bits << ": " << sound.error();
        EXPECT_EQ(sound->rate, 22050u);
        EXPECT_EQ(sound->channels, 1);
        ASSERT_EQ(sound->samples.size(), c.expected.size());
        for (std::size_t index = 0; index < c.expected.size(); ++index) {
            EXPECT_FLOAT_EQ(sound->samples[index], c.expected[index]) << c.bits << " bits, sample " << index;
        }
    }
    // Tells the divisor 32768 from 32767: the first gives 0.999969, the second would give 1, which
    // is about thirty times the tolerance away.
    Result<Sound> sixteen = decode_sound(as_bytes(pcm_wav(16, 1, 48000, {0x7fff})));
    EXPECT_NEAR(sixteen->samples[0], 0.999969f, 1e-6f);
}

TEST(SoundFile, FloatWavIsTakenAsStored) {
    testing::TempFolder folder;
    const std::string bytes = testing::sox_file(folder / "f.wav", "-n -r 44100 -c 2 -e floating-point -b 32 -t wav",
                                                  "synth 0.01 sine 300");
    Result<Sound> sound = decode_sound(as_bytes(bytes));
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->channels, 2);
    EXPECT_EQ(sound->rate, 44100u);
    // A hundredth of a second at 44100 Hz is 441 frames. The samples vector holds both channels
    // interleaved, so its size is twice that.
    EXPECT_EQ(sound->samples.size(), 441u * 2);
}

TEST(SoundFile, SixChannelsKeepTheFirstTwoOfEachFrame) {
    std::vector<int64_t> raw;
    for (int frame = 0; frame < 3; ++frame) {
        // Each value names its place: frame 2, channel 1 holds 2100. A wrong stride or a mix of
        // channels would therefore show up in the result.
        for (int channel = 0; channel < 6; ++channel) raw.push_back(frame * 1000 + channel * 100);
    }
    Result<Sound> sound = decode_sound(as_bytes(pcm_wav(16, 6, 48000, raw)));
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->channels, 2);
    // The comparison below is exact. That works because dividing these small integers by a power
    // of two loses nothing in a float.
    const std::vector<float> expected{0, 100 / 32768.0f, 1000 / 32768.0f, 1100 / 32768.0f, 2000 / 32768.0f, 2100 / 32768.0f};
    EXPECT_EQ(sound->samples, expected);
}

TEST(SoundFile, MakeSoundFoldsWideFramesAndNamesMono) {
    // Seven values at three channels make two whole frames, (1, 2, 3) and (4, 5, 6). Each keeps
    // its first two values, and the leftover 7 is dropped.
    const Sound wide = make_sound(8000, 3, {1, 2, 3, 4, 5, 6, 7});  // the partial last frame goes
    EXPECT_EQ(wide.channels, 2);
    EXPECT_EQ(wide.samples, (std::vector<float>{1, 2, 4, 5}));
    // A channel count of zero is taken as mono, and the samples pass through unchanged.
    const Sound none = make_sound(8000, 0, {1, 2});
    EXPECT_EQ(none.channels, 1);
    EXPECT_EQ(none.samples, (std::vector<float>{1, 2}));
}

TEST(SoundFile, HeaderPicksTheDecoderNotTheName) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // "RIF" is one byte short of the RIFF tag, so the header check has to cope with input shorter
    // than the tag it looks for.
    const Case cases[] = {{"abcd", "not a wav or ogg file"}, {"RIF", "not a wav or ogg file"}, {"", "not a wav or ogg file"}};
    for (const Case& c : cases) {
        Result<Sound> sound = decode_sound(as_bytes(c.bytes));
        ASSERT_FALSE(sound);
        EXPECT_EQ(sound.error(), c.error);
    }
    testing::TempFolder folder;
    // WAV bytes under an .ogg name: the load below succeeds only if the decoder is chosen by
    // content.
    testing::write_file(folder / "sound/odd.ogg", pcm_wav(16, 1, 11025, {1, 2, 3}));
    SoundCache cache;
    GameFiles files = folder_files(folder.path());
    Result<SharedSound> sound = load_sound(cache, "sound/odd.ogg", files);
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ((*sound)->rate, 11025u);
    // Refusals of the header are not remembered either way: asked twice, said twice.
    testing::write_file(folder / "sound/bad.wav", "abc");
    EXPECT_EQ(load_sound(cache, "sound/bad.wav", files).error(), "not a wav or ogg file");
    EXPECT_EQ(load_sound(cache, "sound/bad.wav", files).error(), "not a wav or ogg file");
}

TEST(SoundFile, OtherWavSampleFormatsAreRefusedByName) {
    testing::TempFolder folder;
    struct Case {
        std::string sox_arguments;
        std::string error;
    };
    const Case cases[] = {
        {"-n -r 8000 -c 1 -e u-law -t wav", "unsupported wav sample format: U-Law"},
        {"-n -r 8000 -c 1 -e floating-point -b 64 -t wav", "unsupported wav sample format: 64 bit float"},
    };
    for (const Case& c : cases) {
        const std::string bytes = testing::sox_file(folder / "x.wav", c.sox_arguments, "synth 0.01 sine 300");
        // read_bytes gives an empty string when sox wrote no file. Requiring more than 44 bytes,
        // the size of the header pcm_wav writes, stops the test here instead of taking a failed
        // sox run for a decoder's refusal.
        ASSERT_GT(bytes.size(), 44u);
        Result<Sound> sound = decode_sound(as_bytes(bytes));
        ASSERT_FALSE(sound);
        EXPECT_EQ(sound.error(), c.error);
    }
    // A broken header gets libsndfile's own words.
    std::string cut = pcm_wav(16, 1, 8000, {1, 2});
    // Twenty bytes end right after the length of the fmt chunk. The RIFF tag still selects the wav
    // decoder, which then finds no format fields to read.
    cut.resize(20);
    Result<Sound> broken = decode_sound(as_bytes(cut));
    ASSERT_FALSE(broken);
    EXPECT_FALSE(broken.error().empty());
}

TEST(SoundFile, VorbisDecodesAndACutStreamFailsEveryTime) {
    testing::TempFolder folder;
    const std::string ogg = testing::sox_file(folder / "t.ogg", "-n -r 48000 -c 1 -b 16 -t ogg", "synth 2 sine 1000");
    ASSERT_GT(ogg.size(), 4000u);
    Result<Sound> whole = decode_sound(as_bytes(ogg));
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->rate, 48000u);
    EXPECT_EQ(whole->channels, 1);
    // Two seconds of mono at 48000 Hz. The exact count shows that decoding neither loses the end
    // of the stream nor pads it.
    EXPECT_EQ(whole->samples.size(), 96000u);
    double energy = 0;
    for (float sample : whole->samples) energy += static_cast<double>(sample) * sample;
    // A full-scale sine has a root mean square of 1/√2, about 0.707. The wide tolerance leaves
    // room for lossy coding.
    EXPECT_NEAR(std::sqrt(energy / 96000.0), 1.0 / std::sqrt(2.0), 0.05);

    // Noise makes a long stream: two thirds of it end well past the headers.
    const std::string noise = testing::sox_file(folder / "n.ogg", "-n -r 48000 -c 2 -b 16 -t ogg", "synth 1 whitenoise");
    ASSERT_GT(noise.size(), 12000u);
    testing::write_file(folder / "sound/cut.ogg", noise.substr(0, noise.size() * 2 / 3));
    SoundCache cache;
    GameFiles files = folder_files(folder.path());
    // The second attempt must fail like the first. If the part decoded before the cut had been
    // cached, it would come back here as a success.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Result<SharedSound> cut = load_sound(cache, "sound/cut.ogg", files);
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error(), "the ogg vorbis stream is cut short");
    }
    // Mended in place, the next request decodes it: failures were not kept.
    testing::write_file(folder / "sound/cut.ogg", noise);
    Result<SharedSound> mended = load_sound(cache, "sound/cut.ogg", files);
    ASSERT_TRUE(mended) << mended.error();
    EXPECT_EQ((*mended)->channels, 2);
    // One second at 48000 Hz in two channels, so 96000 counts samples and not frames.
    EXPECT_EQ((*mended)->samples.size(), 96000u);

    // Sixty bytes keep the tag that selects the Ogg decoder but not the full set of headers that
    // Vorbis needs, so the failure comes on opening the stream and has a different message from a
    // cut in the audio.
    Result<Sound> headers_only = decode_sound(as_bytes(ogg.substr(0, 60)));
    ASSERT_FALSE(headers_only);
    EXPECT_EQ(headers_only.error(), "Supported file format but file is malformed.");
}

TEST(SoundFile, CacheKeysIgnoreCaseAndRememberMissingPaths) {
    testing::TempFolder folder;
    testing::write_file(folder / "sound/player/talk.ogg", pcm_wav(16, 1, 8000, {5}));
    SoundCache cache;
    GameFiles files = folder_files(folder.path());
    Result<SharedSound> first = load_sound(cache, "sound/player/talk.ogg", files);
    Result<SharedSound> second = load_sound(cache, "Sound/Player/Talk.ogg", files);
    ASSERT_TRUE(first && second);
    // Compares addresses: both spellings must share one Sound object, not hold equal copies.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(cache.sounds.size(), 1u);

    // The miss has to come before the file is written. The later request, in another spelling,
    // still reports no file, because a missing path is remembered under its caseless key, unlike a
    // failed decode.
    EXPECT_EQ(load_sound(cache, "sound/late.wav", files).error(), "no such file");
    testing::write_file(folder / "sound/late.wav", pcm_wav(16, 1, 8000, {5}));
    EXPECT_EQ(load_sound(cache, "SOUND/late.wav", files).error(), "no such file");
    // Paths that would leave the game folders find nothing.
    EXPECT_EQ(load_sound(cache, "../escape.wav", files).error(), "no such file");
}

TEST(SoundFile, CacheGeneratorStartsFromTheClock) {
    using namespace std::chrono;
    // The time in nanoseconds goes up by one, and a time before the epoch gives 1. Neither result
    // is zero, a state that a xorshift generator can't leave.
    EXPECT_EQ(make_sound_cache(system_clock::time_point(nanoseconds(41))).rng, 42u);
    EXPECT_EQ(make_sound_cache(system_clock::time_point(nanoseconds(-5))).rng, 1u);
}

TEST(SoundFile, EveryWavAndOggOfTheFreeGameDataDecodes) {
    const auto pak0 = testing::game_pk3("pak0.pk3");
    const auto pak6 = testing::game_pk3("pak6-patch088.pk3");
    if (!pak0) GTEST_SKIP() << testing::missing_game_data("pak0.pk3");
    if (!pak6) GTEST_SKIP() << testing::missing_game_data("pak6-patch088.pk3");
    int sounds = 0;
    int eight_bit = 0;
    for (const auto& path : {*pak0, *pak6}) {
        std::optional<ArchiveSource> source = open_archive_source(path);
        ASSERT_TRUE(source);
        std::vector<std::string> names;
        // The names are gathered before the source is moved into files, since source->names can't
        // be relied on after the move. The suffix test is case-sensitive and so counts on
        // lower-case keys.
        for (const auto& [lower, entry] : source->names) {
            if (lower.ends_with(".wav") || lower.ends_with(".ogg")) names.push_back(lower);
        }
        GameFiles files;
        files.sources.emplace_back(std::move(*source));
        for (const std::string& name : names) {
            std::optional<std::vector<uint8_t>> bytes = read_game_file(files, name);
            ASSERT_TRUE(bytes) << name;
            Result<Sound> sound = decode_sound(*bytes);
            // EXPECT rather than ASSERT, so that one undecodable file doesn't hide the others.
            // Failed files still count towards the total.
            EXPECT_TRUE(sound) << name << ": " << (sound ? "" : sound.error());
            ++sounds;
            // With the fmt chunk first, the bits per sample start at byte 34: 12 bytes of RIFF
            // header, 8 of chunk header, then 14 of earlier fields. The size check keeps that
            // index in range.
            if (bytes->size() > 36 && std::string(bytes->begin(), bytes->begin() + 4) == "RIFF" && (*bytes)[34] == 8) {
                ++eight_bit;
            }
        }
    }
    // These totals belong to exactly these two packages and guard against a scan that passes
    // because it found too few files.
    EXPECT_EQ(sounds, 227);
    EXPECT_EQ(eight_bit, 11);
}

TEST(SoundFile, EightBitWavOfTheFreeDataIsCentredNotClipped) {
    const auto pak0 = testing::game_pk3("pak0.pk3");
    if (!pak0) GTEST_SKIP() << testing::missing_game_data("pak0.pk3");
    std::optional<ArchiveSource> source = open_archive_source(*pak0);
    ASSERT_TRUE(source);
    GameFiles files;
    files.sources.emplace_back(std::move(*source));
    SoundCache cache;
    Result<SharedSound> button = load_sound(cache, "sound/movers/switches/butn2.wav", files);
    ASSERT_TRUE(button) << button.error();
    EXPECT_EQ((*button)->rate, 11025u);
    const std::vector<float>& samples = (*button)->samples;
    // The 0.0 makes accumulate add up in double; an integer 0 there would truncate the sum at each
    // step.
    const double mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::abs(sample));
    // A mean near zero shows that the unsigned midpoint was subtracted. The peak below is 127/128,
    // the highest value an 8-bit sample can reach.
    EXPECT_NEAR(mean, -0.018, 0.002);
    EXPECT_NEAR(peak, 0.992f, 0.001f);
}

}  // namespace
}  // namespace varlo::audio
