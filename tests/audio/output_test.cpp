// The "audio" thread over the fake device (the two ways of opening, no
// device, a hung or lost device, the reset of the mixer) and through SDL's
// disk driver with the probe program (the report and the tone in the file).
#include "audio/output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/audio/fake_audio_devices.hpp"
#include "tests/audio/probe_run.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::audio {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioDevices;
using testing::FakeAudioState;

template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Rig {
    std::shared_ptr<FakeAudioState> state = std::make_shared<FakeAudioState>();
    std::shared_ptr<SharedMixer> mixer = std::make_shared<SharedMixer>();
    Result<AudioOutput> start() { return start_audio_output(std::make_shared<FakeAudioDevices>(state), mixer); }
};

TEST(AudioOutput, StandardWayWhenTheLowLatencyWayIsRefused) {
    Rig rig;
    rig.state->refuse_low_latency = true;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->report(), "sound: 48000 hz, 2 channels, standard mode, period 10.0 ms, buffer 20.0 ms");
    // The thread asks for its priority after its report, so the answer may not be in yet.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard guard(rig.state->mutex);
        return rig.state->priority_requests == 1;  // refused, and it runs all the same
    }));
    std::lock_guard guard(rig.state->mutex);
    ASSERT_EQ(rig.state->playback_requests.size(), 2u);
    const PlaybackRequest& low = rig.state->playback_requests[0];
    EXPECT_EQ(std::tuple(low.rate, low.channels, low.period_frames, low.allow_changes), std::tuple(48000u, 2, 128u, true));
    const PlaybackRequest& standard = rig.state->playback_requests[1];
    EXPECT_EQ(std::tuple(standard.rate, standard.channels, standard.period_frames, standard.allow_changes),
              std::tuple(48000u, 2, 480u, false));
    EXPECT_EQ(rig.state->opening_thread_name, "audio");
}

TEST(AudioOutput, LowLatencyWayTakesTheDevicesRateAndChannels) {
    Rig rig;
    rig.state->low_latency_rate = 44100;
    rig.state->low_latency_channels = 6;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->report(), "sound: 44100 hz, 6 channels, low-latency mode, period 2.9 ms, buffer 5.8 ms");
    std::lock_guard guard(rig.mixer->lock());
    EXPECT_EQ(rig.mixer->locked().out_rate, 44100u);
}

TEST(AudioOutput, FailuresWhenNeitherWayOpens) {
    struct Case {
        int devices;
        std::string expected;
    };
    for (const Case& c : {Case{0, "no sound device"}, Case{2, "device refused"}}) {
        Rig rig;
        rig.state->refuse_low_latency = rig.state->refuse_standard = true;
        rig.state->playback_devices = c.devices;
        Console console(std::filesystem::temp_directory_path());
        std::optional<AudioOutput> output =
            start_sound_output(console, std::make_shared<FakeAudioDevices>(rig.state), rig.mixer);
        EXPECT_FALSE(output);
        ASSERT_FALSE(console.output_lines.empty());
        EXPECT_EQ(console.output_lines.back(), "no sound: " + c.expected);
    }
}

TEST(AudioOutput, SuccessIsPrintedAsAConsoleLine) {
    Rig rig;
    Console console(std::filesystem::temp_directory_path());
    std::optional<AudioOutput> output =
        start_sound_output(console, std::make_shared<FakeAudioDevices>(rig.state), rig.mixer);
    ASSERT_TRUE(output);
    ASSERT_FALSE(console.output_lines.empty());
    EXPECT_EQ(console.output_lines.back(), "sound: 48000 hz, 2 channels, low-latency mode, period 2.7 ms, buffer 5.3 ms");
}

TEST(AudioOutput, ControlCallsBeforeTheDeviceOpensAreWiped) {
    Rig rig;
    auto sound = std::make_shared<Sound>(Sound{std::vector<float>(100000, 0.5f), 22050, 1});
    play_sound(*rig.mixer, sound, 1.0f, 1.0f);
    set_master_volume(*rig.mixer, 0.3f);
    {
        std::lock_guard guard(rig.mixer->lock());
        rig.mixer->locked().out_rate = 11025;
    }
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    output->stop();
    std::lock_guard guard(rig.mixer->lock());
    EXPECT_TRUE(rig.mixer->locked().playing.empty());
    EXPECT_EQ(rig.mixer->locked().master_volume, 1.0f);
    EXPECT_EQ(rig.mixer->locked().out_rate, 48000u);
}

TEST(AudioOutput, MixedSoundReachesTheDeviceAfterItsSilence) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    play_sound(*rig.mixer, std::make_shared<Sound>(Sound{std::vector<float>(1000, 0.5f), 48000, 1}), 0.5f, 1.0f);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(rig.mixer->lock());
        return rig.mixer->locked().playing.empty();
    }));
    output->stop();
    std::lock_guard guard(rig.state->mutex);
    const std::vector<float>& played = rig.state->played;
    // First the two periods of silence that fill the buffer.
    ASSERT_GE(played.size(), 512u);
    for (std::size_t index = 0; index < 512; ++index) ASSERT_EQ(played[index], 0.0f);
    std::size_t loud = 0;
    for (float sample : played) loud += sample == 0.25f ? 1 : 0;
    EXPECT_EQ(loud, 2000u);
}

TEST(AudioOutput, StopEndsTheThreadWhileTheDeviceHangs) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    rig.state->hung = true;
    const int reads = rig.state->padding_reads;
    // It finds the queue full a few times and keeps waiting.
    ASSERT_TRUE(eventually([&] { return rig.state->padding_reads >= reads + 3; }));
    const auto before = std::chrono::steady_clock::now();
    output->stop();
    // One wait of at most 100 ms; the margin is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(rig.state->streams(), 0);
}

TEST(AudioOutput, LostDeviceEndsTheThreadSilentlyAndTheMixerStaysUsable) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    rig.state->lost = true;
    EXPECT_TRUE(eventually([&] { return rig.state->streams() == 0; }));
    play_sound(*rig.mixer, std::make_shared<Sound>(Sound{{0.1f}, 48000, 1}), 1.0f, 1.0f);
    std::lock_guard guard(rig.mixer->lock());
    EXPECT_EQ(rig.mixer->locked().playing.size(), 1u);
}

TEST(SoundProbe, DiskDriverPlaysTheToneThroughTheLowLatencyWay) {
    testing::TempFolder folder;
    const std::filesystem::path raw = folder / "out.raw";
    // The disk driver sleeps this long per 128-frame period (2.7 ms of
    // sound): far slower than real time, so that a busy machine rarely
    // starves it into a gap.
    const testing::ProbeRun run = testing::run_probe(
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "SDL_DISKAUDIODELAY=12", "HOME=" + folder.path().string()},
        {"--tone", "1000,0.5,0.2"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("sound: 48000 hz, 2 channels, low-latency mode, period 2.7 ms, buffer 5.3 ms\n"),
              std::string::npos)
        << run.output;
    EXPECT_NEAR(testing::sox_stat(raw, 2, "RMS     amplitude"), 0.3536, 0.005);
    EXPECT_NEAR(testing::sox_stat(raw, 2, "Rough   frequency"), 1000, 15);
    // All of it played; a gap could only make it longer.
    EXPECT_GE(testing::sox_stat(raw, 2, "Length (seconds)"), 0.199);
}

TEST(SoundProbe, DriverThatCannotStartIsReported) {
    testing::TempFolder folder;
    const testing::ProbeRun run =
        testing::run_probe({"SDL_AUDIODRIVER=nonexistent", "HOME=" + folder.path().string()}, {"--tone", "440,0.5,0.1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("no sound: "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace varlo::audio
