// Voice on the client: the microphone's start and its one failure line, the
// player's own voice heard back with voice_loopback, the sequence wrapping,
// voice_enable switching everything off, and other players' packets decoded
// into their own streams unless muted.

#include "varlo/main/voice_step.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "audio/mixer.hpp"
#include "common/cvar.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/client_app.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

std::vector<float> tone(std::size_t samples) {
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i) out[i] = 0.5f * std::sin(static_cast<float>(i) * 0.0576f);
    return out;
}

// One Opus packet of a 20 ms tone.
std::vector<std::uint8_t> opus_packet() {
    Result<audio::VoiceEncoder> encoder = audio::VoiceEncoder::create();
    EXPECT_TRUE(encoder);
    std::vector<audio::OpusPacket> packets = encoder->encode(tone(4 * audio::voice_frame_samples), 1, false, true);
    EXPECT_FALSE(packets.empty());
    return packets.empty() ? std::vector<std::uint8_t>{} : packets.front();
}

std::vector<std::uint8_t> server_payload(std::uint8_t speaker, std::uint16_t seq, std::span<const std::uint8_t> opus) {
    std::vector<std::uint8_t> payload(3 + opus.size());
    payload[0] = speaker;
    payload[1] = static_cast<std::uint8_t>(seq & 0xff);
    payload[2] = static_cast<std::uint8_t>(seq >> 8);
    std::ranges::copy(opus, payload.begin() + 3);
    return payload;
}

std::vector<std::uint32_t> voice_streams(ClientApp& app) {
    std::lock_guard guard(app.mixer->lock());
    std::vector<std::uint32_t> ids;
    for (const audio::VoiceStream& stream : app.mixer->locked().voices) ids.push_back(stream.talker_id);
    return ids;
}

class VoiceStep : public ::testing::Test {
protected:
    void SetUp() override {
        app = harness.started();
        app->frame_start = harness.clock.now();
    }
    void set(std::string_view name, std::string_view value) { set_or_create_cvar(app->console, name, value); }
    void feed_microphone(std::size_t samples) {
        std::lock_guard guard(harness.audio->mutex);
        harness.audio->capture_packets.push_back({tone(samples), static_cast<std::uint32_t>(samples), false});
    }
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;
};

TEST_F(VoiceStep, AMissingMicrophonePrintsItsLineOnceAndIsTriedAgain) {
    harness.audio->refuse_capture = true;
    harness.audio->capture_devices = 0;
    set("voice_loopback", "1");
    for (int frame = 0; frame < 100; ++frame) voice_step(*app);
    EXPECT_EQ(std::ranges::count(testing::console_lines(*app), "voice chat: no microphone found"), 1);
    EXPECT_FALSE(app->voice.capture);
    harness.audio->refuse_capture = false;
    voice_step(*app);
    EXPECT_TRUE(app->voice.capture) << "tried again every frame";
    EXPECT_EQ(app->voice.last_error, std::nullopt);
}

TEST_F(VoiceStep, NothingIsCapturedOffAServerWithoutLoopback) {
    app->push_to_talk = true;
    voice_step(*app);
    EXPECT_FALSE(app->voice.capture);
    EXPECT_FALSE(app->microphone_running);
}

TEST_F(VoiceStep, LoopbackPlaysTheOwnVoiceAndTheSequenceWraps) {
    set("voice_loopback", "1");
    app->push_to_talk = true;
    app->voice.sequence = 65535;
    feed_microphone(8 * audio::voice_frame_samples);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!app->voice.loopback_decoder && std::chrono::steady_clock::now() < deadline) {
        voice_step(*app);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(app->voice.loopback_decoder) << "no packet was encoded";
    EXPECT_LT(app->voice.sequence, 100) << "65535 is followed by 0";
    EXPECT_EQ(app->voice.loopback_decoder->last_seq(), app->voice.sequence);
    EXPECT_EQ(voice_streams(*app), (std::vector<std::uint32_t>{loopback_stream_id}));
    EXPECT_GT(app->microphone_level, 0.0f);
    EXPECT_TRUE(app->microphone_running);

    set("voice_enable", "0");
    voice_step(*app);
    EXPECT_FALSE(app->voice.capture) << "voice_enable 0 stops the microphone even with loopback";
    EXPECT_FALSE(app->voice.loopback_decoder);
    EXPECT_EQ(app->microphone_level, 0.0f);
}

TEST_F(VoiceStep, OtherPlayersAreHeardUnlessMutedAndShortPayloadsAreIgnored) {
    const std::vector<std::uint8_t> opus = opus_packet();
    ScoreRow row;
    row.slot = 3;
    row.name = "Bob";
    app->server_view.score_rows = {row};
    app->mute_list = {"bob"};
    receive_voice(*app, server_payload(3, 1, opus));
    EXPECT_TRUE(voice_streams(*app).empty()) << "a muted name is not heard";
    EXPECT_FALSE(app->voice_arrivals.contains(3));

    app->mute_list.clear();
    for (std::size_t length = 0; length <= 3; ++length) {
        receive_voice(*app, std::vector<std::uint8_t>(length, 3));
    }
    EXPECT_TRUE(voice_streams(*app).empty());
    receive_voice(*app, server_payload(3, 2, opus));
    receive_voice(*app, server_payload(7, 1, opus));  // no score row: not muted
    EXPECT_EQ(voice_streams(*app), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_EQ(app->voice_arrivals.at(3), app->frame_start);
    EXPECT_EQ(app->voice.decoders.size(), 2u);

    set("voice_enable", "0");
    receive_voice(*app, server_payload(9, 1, opus));
    EXPECT_FALSE(app->voice.decoders.contains(9));
}

}  // namespace
}  // namespace varlo
