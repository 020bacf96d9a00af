// The "microphone" thread over the fake device (no device, refusal, silent
// packets, device loss, dropping the handle) and over SDL's disk driver,
// which captures from a raw file.
#include "audio/microphone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/sdl/audio_device.hpp"
#include "tests/audio/fake_audio_devices.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::audio {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioDevices;
using testing::FakeAudioState;

// Drains the microphone until `count` samples came or the deadline passed.
std::vector<float> collect(Microphone& microphone, std::size_t count, std::size_t* blocks = nullptr,
                           std::chrono::seconds limit = 20s) {
    std::vector<float> samples;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (samples.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::vector<float> more = microphone.drain();
        if (!more.empty() && blocks != nullptr) ++*blocks;
        samples.insert(samples.end(), more.begin(), more.end());
        std::this_thread::sleep_for(1ms);
    }
    return samples;
}

TEST(Microphone, FailureTexts) {
    struct Case {
        int devices;
        std::string expected;
    };
    for (const Case& c : {Case{0, "no microphone found"}, Case{1, "can't open the microphone: device refused"}}) {
        auto state = std::make_shared<FakeAudioState>();
        state->refuse_capture = true;
        state->capture_devices = c.devices;
        Result<Microphone> microphone = start_microphone(std::make_shared<FakeAudioDevices>(state));
        ASSERT_FALSE(microphone);
        EXPECT_EQ(microphone.error(), c.expected);
    }
}

TEST(Microphone, BlocksKeepOrderAndSilentPacketsBecomeZeros) {
    auto state = std::make_shared<FakeAudioState>();
    {
        std::lock_guard guard(state->mutex);
        state->capture_packets.push_back({{0.1f, 0.2f}, 2, false});
        state->capture_packets.push_back({{}, 3, true});
        state->capture_packets.push_back({{0.3f}, 1, false});
    }
    Result<Microphone> microphone = start_microphone(std::make_shared<FakeAudioDevices>(state));
    ASSERT_TRUE(microphone) << microphone.error();
    EXPECT_EQ(collect(*microphone, 6), (std::vector<float>{0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 0.3f}));
    std::lock_guard guard(state->mutex);
    EXPECT_TRUE(state->captured_started);
    EXPECT_EQ(state->opening_thread_name, "microphone");
}

TEST(Microphone, DroppingJoinsPromptlyAndReleasesTheDevice) {
    auto state = std::make_shared<FakeAudioState>();
    std::optional<Microphone> microphone;
    {
        Result<Microphone> started = start_microphone(std::make_shared<FakeAudioDevices>(state));
        ASSERT_TRUE(started);
        microphone.emplace(std::move(*started));
    }
    EXPECT_EQ(state->streams(), 1);
    const auto before = std::chrono::steady_clock::now();
    microphone.reset();
    // One 5 ms pass; the margin is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(state->streams(), 0);
}

TEST(Microphone, LostDeviceEndsTheThreadAndTheHandleStaysQuiet) {
    auto state = std::make_shared<FakeAudioState>();
    Result<Microphone> microphone = start_microphone(std::make_shared<FakeAudioDevices>(state));
    ASSERT_TRUE(microphone);
    state->lost = true;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (state->streams() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(state->streams(), 0);
    {
        std::lock_guard guard(state->mutex);
        state->capture_packets.push_back({{0.5f}, 1, false});
    }
    EXPECT_TRUE(microphone->drain().empty());
}

TEST(Microphone, DiskDriverCapturesTheFileInFiveMillisecondBlocks) {
    testing::TempFolder folder;
    const std::filesystem::path input = folder / "in.raw";
    (void)testing::sox_file(input, "-n -r 48000 -c 1 -e floating-point -b 32 -t raw", "synth 0.5 sine 440 vol 0.5");
    const std::string bytes = testing::read_bytes(input);
    ASSERT_EQ(bytes.size(), 24000u * 4);
    std::vector<float> expected(24000);
    std::memcpy(expected.data(), bytes.data(), bytes.size());

    testing::ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "disk");
    env.set("SDL_DISKAUDIOFILEIN", input.string());
    env.set("SDL_DISKAUDIOFILE", (folder / "out.raw").string());
    Result<Microphone> microphone = start_microphone(sdl_audio_devices());
    ASSERT_TRUE(microphone) << microphone.error();
    std::size_t blocks = 0;
    const std::vector<float> captured = collect(*microphone, expected.size(), &blocks);
    ASSERT_GE(captured.size(), expected.size());
    // Unconverted float in, the same float out, in order.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
    // Half a second read in passes of about 5 ms: many blocks, none huge.
    EXPECT_GT(blocks, 10u);
}

}  // namespace
}  // namespace varlo::audio
