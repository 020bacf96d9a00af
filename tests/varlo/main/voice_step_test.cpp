// Voice on the client: the microphone's start and its one failure line, the
// player's own voice heard back with voice_loopback, the sequence wrapping,
// voice_enable switching everything off, and other players' packets decoded
// into their own streams unless muted.

#include "varlo/online/voice_step.hpp"

#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "audio/mixer.hpp"
#include "common/cvar.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/net/loopback.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"

namespace varlo {
namespace {

using namespace std::chrono_literals;

// Voice is driven one frame at a time against a fake audio device and a fake clock. Sending goes
// from captured tone through the encoder and a running sequence number to the loopback decoder;
// receiving goes from a server payload through a decoder for each speaker to a mixer stream named
// after him. Opening the microphone happens on another thread, so retry times follow the fake
// clock while the thread's outcome is awaited in real time. Tests that need time to pass must
// therefore advance the clock and copy it to frame_start before each step.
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
    // An ASSERT can't be used in a function that returns a value, so a failure is recorded here
    // and the next line falls back to an empty packet instead of calling front() on an empty
    // vector.
    EXPECT_FALSE(packets.empty());
    return packets.empty() ? std::vector<std::uint8_t>{} : packets.front();
}

// Builds the payload as receive_voice expects it: the speaker's slot, the sequence number with its
// low byte first, then the Opus data. Sequence 400 becomes the bytes 144 and 1.
std::vector<std::uint8_t> server_payload(std::uint8_t speaker, std::uint16_t seq, std::span<const std::uint8_t> opus) {
    std::vector<std::uint8_t> payload(3 + opus.size());
    payload[0] = speaker;
    payload[1] = static_cast<std::uint8_t>(seq & 0xff);
    payload[2] = static_cast<std::uint8_t>(seq >> 8);
    std::ranges::copy(opus, payload.begin() + 3);
    return payload;
}

// The voices are read with the mixer's lock held, and the ids are copied out so that callers can
// compare them after it is released.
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
        // Some tests call voice_step or receive_voice without frame(), so the frame time must be
        // valid from the start.
        app->frame_start = harness.clock.now();
    }
    void set(std::string_view name, std::string_view value) { set_or_create_cvar(app->console, name, value); }
    void feed_microphone(std::size_t samples) {
        std::lock_guard guard(harness.audio->mutex);
        harness.audio->capture_packets.push_back({tone(samples), static_cast<std::uint32_t>(samples), false});
    }
    testing::ClientHarness harness;
    // Declared after the harness, so the app is destroyed first, while the fake clock and audio
    // device still exist.
    std::unique_ptr<ClientApp> app;
};

// One frame of 60 per second on the fake clock.
void frame(testing::ClientHarness& harness, ClientApp& app) {
    // The order matters: the clock moves, frame_start takes the new time, and then the step sees
    // it.
    harness.clock.advance(std::chrono::microseconds(16'667));
    app.frame_start = harness.clock.now();
    voice_step(app);
}

TEST_F(VoiceStep, AMissingMicrophoneIsTriedEveryTwoSecondsAndPrintsItsLineOnce) {
    harness.audio->refuse_capture = true;
    harness.audio->capture_devices = 0;
    set("voice_loopback", "1");
    // 300 frames are five seconds: starts at 0, 2 and 4 s at the most.
    for (int index = 0; index < 300; ++index) {
        frame(harness, *app);
        // Now and then the start under way is let finish (its frame polls
        // until the outcome is in), so that a next one may begin.
        if (index % 100 == 0) {
            // The predicate leaves the fake clock alone, so however long the thread takes, none of
            // the retry interval is used up.
            ASSERT_TRUE(test::wait_until([&] {
                voice_step(*app);
                return !app->voice.opening;
            }));
        }
    }
    // The exact count depends on when the opening thread finishes: a start that falls due while
    // another is under way has to wait.
    EXPECT_GE(harness.audio->capture_opens, 2);
    EXPECT_LE(harness.audio->capture_opens, 3);
    ASSERT_TRUE(test::wait_until([&] {
        voice_step(*app);
        return !app->voice.opening;
    }));
    EXPECT_EQ(std::ranges::count(testing::console_lines(*app), "voice chat: no microphone found"), 1);
    EXPECT_FALSE(app->voice.capture);

    harness.audio->refuse_capture = false;
    // Moves past the whole retry interval, so the next attempt is due whenever the last one was
    // made.
    harness.clock.advance(microphone_retry);
    ASSERT_TRUE(test::wait_until([&] {
        frame(harness, *app);
        return app->voice.capture.has_value();
    }));
    // A successful start must also clear the remembered error.
    EXPECT_EQ(app->voice.last_error, std::nullopt);
}

TEST_F(VoiceStep, NoFrameWaitsForTheMicrophoneToOpen) {
    harness.audio->hold_capture_open = true;
    set("voice_loopback", "1");
    // These five seconds span more than one retry interval, yet the count below stays at 1: no
    // second open may begin while the first is pending.
    for (int index = 0; index < 300; ++index) frame(harness, *app);
    // Every frame came back while the one open still hangs in the device.
    ASSERT_TRUE(test::wait_until([&] { return harness.audio->capture_opens == 1; }));
    EXPECT_EQ(harness.audio->capture_opens_finished, 0);
    EXPECT_FALSE(app->voice.capture);
    harness.audio->hold_capture_open = false;
    ASSERT_TRUE(test::wait_until([&] {
        frame(harness, *app);
        return app->voice.capture.has_value();
    }));
    EXPECT_EQ(harness.audio->capture_opens, 1);
}

TEST_F(VoiceStep, AStartGivenUpWhileOpeningIsNotWaitedFor) {
    // The streams open before the microphone starts are the baseline for telling later whether the
    // abandoned capture stream was closed.
    const int output_streams = harness.audio->streams();
    harness.audio->hold_capture_open = true;
    set("voice_loopback", "1");
    frame(harness, *app);
    ASSERT_TRUE(app->voice.opening);
    set("voice_enable", "0");
    frame(harness, *app);  // returns although the open still hangs
    // The step drops the pending start at once; the finished count of 0 below proves that it
    // didn't wait for the device.
    EXPECT_FALSE(app->voice.opening);
    EXPECT_EQ(harness.audio->capture_opens_finished, 0);
    harness.audio->hold_capture_open = false;
    // The abandoned thread closes its device by itself.
    EXPECT_TRUE(test::wait_until([&] {
        // Both conditions are needed: before the open finishes the stream count may already equal
        // the baseline, which would say nothing about closing.
        return harness.audio->capture_opens_finished == 1 && harness.audio->streams() == output_streams;
    }));
}

TEST_F(VoiceStep, NothingIsCapturedOffAServerWithoutLoopback) {
    // Push to talk is held, so the missing server and loopback are what keeps the microphone off.
    app->push_to_talk = true;
    voice_step(*app);
    EXPECT_FALSE(app->voice.capture);
    EXPECT_FALSE(app->microphone_running);
}

TEST_F(VoiceStep, LoopbackPlaysTheOwnVoiceAndTheSequenceWraps) {
    set("voice_loopback", "1");
    app->push_to_talk = true;
    // The counter holds the number of the last packet sent, as the comparison with last_seq()
    // below shows. Starting at the 16-bit maximum makes the very first packet wrap to 0.
    app->voice.sequence = 65535;
    feed_microphone(8 * audio::voice_frame_samples);
    // A real-time limit, because the device opens on its own thread. The loop ends as soon as the
    // first encoded packet creates the loopback decoder.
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
    // The level has to return to exactly 0 and not keep its last value, or a meter would go on
    // showing a voice.
    EXPECT_EQ(app->microphone_level, 0.0f);
}

TEST_F(VoiceStep, OtherPlayersAreHeardUnlessMutedAndShortPayloadsAreIgnored) {
    const std::vector<std::uint8_t> opus = opus_packet();
    ScoreRow row;
    row.slot = 3;
    row.name = "Bob";
    app->server_view.score_rows = {row};
    // The case differs from the score row's "Bob" on purpose: mute names match regardless of case.
    app->mute_list = {"bob"};
    receive_voice(*app, server_payload(3, 1, opus));
    EXPECT_TRUE(voice_streams(*app).empty()) << "a muted name is not heard";
    // A muted packet leaves no arrival time either, so the speaker doesn't count as talking.
    EXPECT_FALSE(app->voice_arrivals.contains(3));

    app->mute_list.clear();
    // Lengths 0 to 2 cut the header short, and 3 is a full header without any Opus data. None of
    // them may open a stream, although nobody is muted now.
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
    // With voice off, a packet from a new speaker must not even create a decoder.
    EXPECT_FALSE(app->voice.decoders.contains(9));
}

ScoreRow row_of(std::uint8_t slot, std::string name, std::optional<std::uint64_t> steam_id) {
    ScoreRow row;
    row.slot = slot;
    row.name = std::move(name);
    row.steam_id = steam_id;
    return row;
}

// Slot 3 talks from 400 on, its player leaves and another takes the slot
// and numbers from 1: the newcomer's first packet is decoded at once.
TEST_F(VoiceStep, ANewPlayerInATalkersSlotIsHeardAtOnce) {
    const std::vector<std::uint8_t> opus = opus_packet();
    struct Case {
        const char* what;
        std::vector<ScoreRow> before, after;
        std::uint16_t first_of_b;
    };
    // The old talker ends at 402. 398 and 399 are just behind it and would normally count as late
    // packets, so the change in the scores has to reveal the newcomer. In the last case there are
    // no scores, and the gap from 402 back to 1 must be enough by itself.
    const Case cases[] = {
        {"the scores name another Steam id", {row_of(3, "A", 11)}, {row_of(3, "B", 22)}, 398},
        {"the scores name another name", {row_of(3, "A", std::nullopt)}, {row_of(3, "B", std::nullopt)}, 398},
        {"the slot leaves the scores", {row_of(3, "A", 11)}, {}, 399},
        {"no scores at all: the numbering starts far behind", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins without decoders, so the stream of the one before can't influence it.
        restart_voice_streams(app->voice);
        app->server_view.score_rows = c.before;
        for (std::uint16_t seq = 400; seq < 403; ++seq) receive_voice(*app, server_payload(3, seq, opus));
        ASSERT_EQ(app->voice.decoders.at(3).decoder.last_seq(), 402);
        app->server_view.score_rows = c.after;
        receive_voice(*app, server_payload(3, c.first_of_b, opus));
        EXPECT_EQ(app->voice.decoders.at(3).decoder.last_seq(), c.first_of_b) << "the newcomer was dropped as old";
        // The addition is done in int, so the cast brings it back to the 16-bit sequence type.
        // This second packet shows that the newcomer's stream goes on normally.
        receive_voice(*app, server_payload(3, static_cast<std::uint16_t>(c.first_of_b + 1), opus));
        EXPECT_EQ(app->voice.decoders.at(3).decoder.last_seq(), c.first_of_b + 1);
    }
    // The same player goes on in the same stream: a late packet stays old.
    app->server_view.score_rows = {row_of(3, "B", 22)};
    restart_voice_streams(app->voice);
    receive_voice(*app, server_payload(3, 10, opus));
    // Here the score row stays the same and 9 is just one behind 10, so the packet is taken as
    // late and last_seq() doesn't move back.
    receive_voice(*app, server_payload(3, 9, opus));
    EXPECT_EQ(app->voice.decoders.at(3).decoder.last_seq(), 10);
}

// With voice_loopback on, voice stays wanted through connecting and
// leaving; the talkers' decoders and the loopback one start afresh all the same.
TEST_F(VoiceStep, ConnectingAndLeavingStartEveryDecoderAfresh) {
    GameCommandHandlers handlers;
    add_connection_commands(handlers);
    // A loopback port of the test's own that nothing answers on.
    UdpSocket silent = test::bound_loopback_socket();
    // The port is read back from the bound socket, so the address is sure to be one that this test
    // holds.
    const std::string address = "127.0.0.1:" + std::to_string(silent.local_address()->port);
    set("voice_loopback", "1");
    const std::vector<std::uint8_t> opus = opus_packet();
    // Fills both kinds of decoder, and is called again before leaving because connecting has
    // emptied them. The loopback decoder is put in by hand, which spares the test a microphone and
    // an encoded packet.
    auto talk = [&] {
        receive_voice(*app, server_payload(3, 400, opus));
        app->voice.loopback_decoder.emplace(audio::VoiceDecoder::create().value());
        ASSERT_EQ(app->voice.decoders.size(), 1u);
    };
    talk();
    handlers.at("connect")(*app, GameCommand{"connect", {address}});
    // The client object exists although nothing answered, so the decoders are dropped when the
    // attempt begins and not when a connection succeeds.
    ASSERT_NE(online_client(app->server_view), nullptr);
    EXPECT_TRUE(app->voice.decoders.empty()) << "connecting";
    EXPECT_FALSE(app->voice.loopback_decoder);
    talk();
    handlers.at("disconnect")(*app, GameCommand{"disconnect", {}});
    EXPECT_EQ(online_client(app->server_view), nullptr);
    EXPECT_TRUE(app->voice.decoders.empty()) << "leaving";
    EXPECT_FALSE(app->voice.loopback_decoder);
}

}  // namespace
}  // namespace varlo
