// Voice coding: the encoder's frames, gain and meter, transmit switch and
// noise suppression; the decoder's sequence rules and concealment; the
// payload layout. The codec is not sample-exact, so sounds are compared by
// energy, never sample by sample.
#include "audio/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "audio/voice_packet.hpp"
#include "common/xorshift64.hpp"

namespace varlo::audio {
namespace {

// Makes signals at 48000 Hz, passes them through VoiceEncoder::encode and feeds the packets with
// rising sequence numbers to VoiceDecoder::decode, then checks packet counts, sample counts and
// energy. Encoder and decoder both keep state between calls, leftover samples on one side and the
// last sequence number on the other, so most cases start with new ones. The payload tests cover
// the bytes wrapped around a packet, and the last one joins them to the decoder.
std::vector<float> tone(std::size_t count, double hz, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        samples[index] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(index) / 48000.0));
    }
    return samples;
}

// Something speech-like: a few harmonics under a syllable-rate envelope.
std::vector<float> speech(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double t = static_cast<double>(index) / 48000.0;
        // The envelope swings between 0 and 1 four times a second.
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 4.0 * t);
        const double voice = std::sin(2 * std::numbers::pi * 180 * t) + 0.5 * std::sin(2 * std::numbers::pi * 360 * t) +
                             0.25 * std::sin(2 * std::numbers::pi * 1250 * t);
        // The harmonics add up to at most 1.75, so the signal stays within 0.35 and isn't clipped
        // at a gain of 1.
        samples[index] = static_cast<float>(0.2 * envelope * voice);
    }
    return samples;
}

// The seed is taken by value, so the same seed gives the same noise on every call.
std::vector<float> noise(std::size_t count, float amplitude, uint64_t seed) {
    std::vector<float> samples(count);
    for (float& sample : samples) {
        const uint32_t draw = xorshift64_draw(seed);
        // Maps the 32-bit draw onto -1 to 1 before scaling: 0 gives -1, 2147483648 gives 0 and
        // 3221225472 gives 0.5.
        sample = amplitude * (static_cast<float>(draw) / 2147483648.0f - 1.0f);
    }
    return samples;
}

// The mean square, not the sum, so stretches of different length can be compared. The span must
// not be empty, or the division has no meaning.
double energy(std::span<const float> samples) {
    double sum = 0;
    for (float sample : samples) sum += static_cast<double>(sample) * sample;
    return sum / static_cast<double>(samples.size());
}

// The factor is 10 and not 20 because the ratio is of energies: ten times the energy is 10 dB,
// twice is about 3 dB.
double decibels(double ratio) { return 10.0 * std::log10(ratio); }

// Reports with ADD_FAILURE because the ASSERT macros return without a value, which a function that
// returns an encoder can't do.
VoiceEncoder make_encoder() {
    Result<VoiceEncoder> encoder = VoiceEncoder::create();
    if (!encoder) ADD_FAILURE() << encoder.error();
    return std::move(*encoder);
}

VoiceDecoder make_decoder() {
    Result<VoiceDecoder> decoder = VoiceDecoder::create();
    if (!decoder) ADD_FAILURE() << decoder.error();
    return std::move(*decoder);
}

// Records what it is given and halves it, to show the ±32767 scaling.
class HalvingSuppressor final : public NoiseSuppressor {
public:
    // Keeps a pointer to the caller's vector, which must outlive the encoder that owns this
    // suppressor.
    explicit HalvingSuppressor(std::vector<float>* seen) : seen_(seen) {}
    void process(std::span<const float, noise_frame_samples> in, std::span<float, noise_frame_samples> out) override {
        seen_->insert(seen_->end(), in.begin(), in.end());
        for (std::size_t index = 0; index < noise_frame_samples; ++index) out[index] = in[index] / 2;
    }

private:
    std::vector<float>* seen_;
};

// Input is gathered into frames of 480 samples (10 ms) for processing, and two of those make the
// 960 (20 ms) of one packet. Of 959 samples, 480 are processed and 479 wait; one more completes
// the second frame, and the packet leaves both buffers empty.
TEST(VoiceEncoder, FramesFillAtFourHundredEightyThenNineHundredSixty) {
    VoiceEncoder encoder = make_encoder();
    EXPECT_TRUE(encoder.encode(tone(959, 440, 0.3f), 1.0f, false, true).empty());
    EXPECT_EQ(encoder.input().size(), 479u);
    EXPECT_EQ(encoder.processed().size(), 480u);
    const std::vector<OpusPacket> packets = encoder.encode(tone(1, 440, 0.3f), 1.0f, false, true);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_GE(packets[0].size(), 1u);
    // The same 400-byte limit that encode_client_voice_payload sets on a packet.
    EXPECT_LE(packets[0].size(), 400u);
    EXPECT_TRUE(encoder.input().empty());
    EXPECT_TRUE(encoder.processed().empty());
}

TEST(VoiceEncoder, NotTransmittingStillConsumesWholeFrames) {
    VoiceEncoder encoder = make_encoder();
    EXPECT_TRUE(encoder.encode(speech(48000), 1.0f, true, false).empty());
    // Frames are used up even though no packet comes out. Otherwise the second of sound would pile
    // up and be sent late once transmission starts.
    EXPECT_LT(encoder.processed().size(), 960u);
    EXPECT_LT(encoder.input().size(), 480u);
    // Transmission then starts on a frame boundary of the running stream.
    EXPECT_EQ(encoder.encode(speech(960), 1.0f, true, true).size(), 1u);
    // 48000 samples at 960 to a packet make 50.
    EXPECT_EQ(make_encoder().encode(speech(48000), 1.0f, true, true).size(), 50u);
}

TEST(VoiceEncoder, GainClampsAndThePeakIsMetered) {
    VoiceEncoder encoder = make_encoder();
    const float half = 0.5f;
    (void)encoder.encode(std::span(&half, 1), 4.0f, false, true);
    // 0.5 times a gain of 4 is 2, which is clamped to 1 before it is stored; the meter reads the
    // level after that clamp.
    EXPECT_EQ(encoder.input().back(), 1.0f);
    EXPECT_EQ(encoder.peak_level(), 1.0f);

    const std::vector<float> mixed{0.25f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f};
    (void)encoder.encode(mixed, 1.0f, false, true);
    // The peak is the largest absolute value, so -0.5 counts as 0.5, and the sample that isn't a
    // number doesn't spoil it.
    EXPECT_EQ(encoder.peak_level(), 0.5f);
    (void)encoder.encode(std::vector<float>{0.5f}, std::numeric_limits<float>::quiet_NaN(), false, true);
    // A gain that isn't a number silences the input. The meter covers the latest call alone, so
    // the earlier 0.5 is gone.
    EXPECT_EQ(encoder.peak_level(), 0.0f);
    (void)encoder.encode({}, 1.0f, false, true);
    EXPECT_EQ(encoder.peak_level(), 0.0f);
}

// The suppressor works on samples scaled to ±32767, and the encoder scales its output back to ±1.
TEST(VoiceEncoder, SuppressorSeesSixteenBitScaleInTenMillisecondFrames) {
    std::vector<float> seen;
    Result<VoiceEncoder> created = VoiceEncoder::create(std::make_unique<HalvingSuppressor>(&seen));
    ASSERT_TRUE(created);
    VoiceEncoder& encoder = *created;
    (void)encoder.encode(std::vector<float>(500, 0.5f), 1.0f, true, false);
    // Of the 500 samples one whole frame goes through and 20 wait. The suppressor runs even though
    // transmission is off.
    ASSERT_EQ(seen.size(), 480u);
    EXPECT_FLOAT_EQ(seen[0], 0.5f * 32767.0f);
    // 0.5 goes in as 16383.5, is halved by the suppressor and comes back as 0.25.
    EXPECT_FLOAT_EQ(encoder.processed()[0], 0.25f);
    (void)encoder.encode(std::vector<float>(480, 0.5f), 1.0f, false, false);
    EXPECT_EQ(seen.size(), 480u);  // off: the frame passes unchanged
    EXPECT_FLOAT_EQ(encoder.processed()[480], 0.5f);
}

TEST(VoiceEncoder, SuppressionCutsNoiseOnlyInput) {
    const std::vector<float> hiss = noise(96000, 0.1f, 12345);
    double energies[2] = {};
    // The same noise is coded once without and once with suppression. Each pass has its own
    // encoder and decoder, so nothing adapted in the first carries into the second.
    for (int suppress = 0; suppress < 2; ++suppress) {
        VoiceEncoder encoder = make_encoder();
        VoiceDecoder decoder = make_decoder();
        std::vector<float> heard;
        uint16_t seq = 0;
        for (const OpusPacket& packet : encoder.encode(hiss, 1.0f, suppress == 1, true)) {
            // Numbers run on without a gap, so the decoder adds no concealment and the total stays
            // at 100 packets of 960 samples.
            const std::vector<float> samples = decoder.decode(++seq, packet);
            heard.insert(heard.end(), samples.begin(), samples.end());
        }
        ASSERT_EQ(heard.size(), 96000u);
        energies[suppress] = energy(std::span(heard).subspan(48000));  // the second second, once it adapted
    }
    // More than 10 dB means that suppression leaves less than a tenth of the energy.
    EXPECT_GT(decibels(energies[0] / energies[1]), 10.0);
}

TEST(VoiceEncoder, ToneSurvivesTheCodecWithItsEnergy) {
    VoiceEncoder encoder = make_encoder();
    VoiceDecoder decoder = make_decoder();
    const std::vector<float> sent = tone(48000, 440, 0.5f);
    std::vector<float> heard;
    uint16_t seq = 0;
    for (const OpusPacket& packet : encoder.encode(sent, 1.0f, false, true)) {
        const std::vector<float> samples = decoder.decode(++seq, packet);
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    ASSERT_EQ(heard.size(), 48000u);
    // Skips the first 0.2 s, so the codec's start doesn't weigh on the result. One decibel either
    // way allows an energy ratio from about 0.79 to 1.26.
    EXPECT_NEAR(decibels(energy(std::span(heard).subspan(9600)) / energy(sent)), 0.0, 1.0);
}

// Each packet takes 960 samples, so this returns exactly count packets.
std::vector<OpusPacket> some_packets(std::size_t count) {
    VoiceEncoder encoder = make_encoder();
    return encoder.encode(speech(count * 960), 1.0f, false, true);
}

TEST(VoiceDecoder, SequenceRulesAndConcealment) {
    const std::vector<OpusPacket> packets = some_packets(4);
    ASSERT_EQ(packets.size(), 4u);
    struct Case {
        std::vector<uint16_t> sequence;
        std::vector<std::size_t> samples;  // per packet
        uint16_t last;
    };
    // One to three missing packets are concealed with 960 samples each before the new one: after
    // 10 and 11, 13 gives 1920. Four missing, as from 10 to 15, are skipped and give just 960. A
    // number up to 50 behind is dropped and leaves the last number alone; 51 behind starts a new
    // stream. Distances wrap at 16 bits, so 0 follows 65535 directly.
    const Case cases[] = {
        {{10, 11, 13}, {960, 960, 1920}, 13},
        {{10, 15}, {960, 960}, 15},
        {{10, 10}, {960, 0}, 10},
        {{10, 9}, {960, 0}, 10},
        {{65535, 0}, {960, 960}, 0},
        {{65535, 2}, {960, 2880}, 2},
        {{40000}, {960}, 40000},
        {{100, 50}, {960, 0}, 100},                 // a second behind: late, dropped
        {{400, 349}, {960, 960}, 349},              // further behind: a new talker's numbering
        {{400, 1, 2}, {960, 960, 960}, 2},          // a new stream goes on from its own numbers
        {{100, 100 + 32768}, {960, 960}, 100 + 32768},  // half the range away: a new stream
        {{1, 5}, {960, 960 * 4}, 5},
        {{1, 6}, {960, 960}, 6},
    };
    for (const Case& c : cases) {
        VoiceDecoder decoder = make_decoder();
        for (std::size_t index = 0; index < c.sequence.size(); ++index) {
            // The packets are taken in the order they were coded, whatever numbers the case gives
            // them; a case may have no more entries than there are packets.
            EXPECT_EQ(decoder.decode(c.sequence[index], packets[index]).size(), c.samples[index])
                << "packet " << c.sequence[index] << " of case starting " << c.sequence[0];
        }
        EXPECT_EQ(decoder.last_seq(), c.last);
    }
}

TEST(VoiceDecoder, CorruptBytesGiveNothingButTheNumberCounts) {
    VoiceDecoder decoder = make_decoder();
    // Frame-count code 3 with a count of zero frames: not a valid packet.
    const std::vector<uint8_t> corrupt{0x03, 0x00};
    EXPECT_TRUE(decoder.decode(7, corrupt).empty());
    // The number is recorded even though decoding failed, so the valid packet sent below under the
    // same number counts as a repeat and gives nothing.
    EXPECT_EQ(decoder.last_seq(), 7);
    EXPECT_TRUE(decoder.decode(7, some_packets(1)[0]).empty());  // already seen
}

TEST(VoicePayload, LayoutBothWays) {
    const std::vector<uint8_t> opus{0xaa, 0xbb};
    // The sequence number goes first, low byte before high, and the coded bytes follow unchanged.
    EXPECT_EQ(encode_client_voice_payload(0x1234, opus), (std::vector<uint8_t>{0x34, 0x12, 0xaa, 0xbb}));
    // A packet must hold 1 to 400 bytes: none and 401 are refused, while 400 still passes.
    EXPECT_FALSE(encode_client_voice_payload(1, {}));
    EXPECT_FALSE(encode_client_voice_payload(1, std::vector<uint8_t>(401, 1)));
    EXPECT_TRUE(encode_client_voice_payload(1, std::vector<uint8_t>(400, 1)));

    // Three bytes are just the slot and the sequence number. Without at least one coded byte after
    // them the payload is refused.
    EXPECT_FALSE(decode_server_voice_payload(std::vector<uint8_t>{5, 1, 0}));
    EXPECT_FALSE(decode_server_voice_payload(std::vector<uint8_t>{5, 1}));
    const std::vector<uint8_t> four{5, 0x34, 0x12, 0x99};
    std::optional<ReceivedVoice> voice = decode_server_voice_payload(four);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->slot, 5);
    EXPECT_EQ(voice->seq, 0x1234);
    EXPECT_EQ(std::vector<uint8_t>(voice->opus.begin(), voice->opus.end()), std::vector<uint8_t>{0x99});
}

TEST(VoicePayload, ReceivedPacketDecodes) {
    const std::vector<OpusPacket> packets = some_packets(1);
    // Slot 3 and sequence number 1, low byte first, placed by hand before a real packet.
    std::vector<uint8_t> payload{3, 0x01, 0x00};
    payload.insert(payload.end(), packets[0].begin(), packets[0].end());
    std::optional<ReceivedVoice> voice = decode_server_voice_payload(payload);
    ASSERT_TRUE(voice);
    VoiceDecoder decoder = make_decoder();
    // What the payload reader returns goes straight into the decoder, and a first packet gives one
    // frame whatever its number.
    EXPECT_EQ(decoder.decode(voice->seq, voice->opus).size(), 960u);
}

}  // namespace
}  // namespace varlo::audio
