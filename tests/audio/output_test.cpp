// The "audio" thread over the fake device (the two ways of opening, no
// device, a hung or lost device, the reset of the mixer) and through SDL's
// disk driver with the probe program (the report and the tone in the file).
#include "audio/output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/audio/fake_audio_devices.hpp"
#include "tests/audio/probe_run.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::audio {
namespace {

using namespace std::chrono_literals;
using testing::FakeAudioDevices;
using testing::FakeAudioState;

// Starts the audio output in two settings: inside the test over a fake device, whose shared state
// a test sets up, changes while it runs and reads back, and as a separate probe process that
// writes its sound to a raw file. Because the opening, mixing and watching happen on other
// threads, the fake-device tests wait with a polling helper and take the state's or the mixer's
// lock for what those threads write. The probe tests read the printed report and then measure the
// file. Stopping the output comes before reading results that must no longer change.
template <typename Predicate>
bool eventually(Predicate predicate, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        // The condition is tested before the clock, so it is tried at least once, and one that
        // turns true during the last sleep still counts.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The test shares ownership of the state and the mixer with the output, so both can still be read
// after the output has stopped or lost its device.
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
    // 480 frames at 48000 Hz are 10.0 ms, and the reported buffer is two such periods.
    EXPECT_EQ(output->report(), "sound: 48000 hz, 2 channels, standard mode, period 10.0 ms, buffer 20.0 ms");
    // The thread asks for its priority after its report, so the answer may not be in yet.
    EXPECT_TRUE(eventually([&] {
        // The lock is taken anew for each look and released before the sleep, so the audio thread
        // can get in to record its request.
        std::lock_guard guard(rig.state->mutex);
        return rig.state->priority_requests == 1;  // refused, and it runs all the same
    }));
    // Locked only after the wait: the condition above takes the same mutex, and holding it here
    // already would block the test for good.
    std::lock_guard guard(rig.state->mutex);
    ASSERT_EQ(rig.state->playback_requests.size(), 2u);
    const PlaybackRequest& low = rig.state->playback_requests[0];
    // The first attempt asks for 128 frames and lets the device choose another rate or channel
    // count. The second asks for 480 frames and fixed values.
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
    // The times follow the rate the device chose, not the one asked for: 128 / 44100 is 2.9 ms,
    // and two periods are 5.8 ms.
    EXPECT_EQ(output->report(), "sound: 44100 hz, 6 channels, low-latency mode, period 2.9 ms, buffer 5.8 ms");
    std::lock_guard guard(rig.mixer->lock());
    // The mixer must take over that rate too, as it computes its steps from it; with 48000 left in
    // place sounds would play at the wrong pitch.
    EXPECT_EQ(rig.mixer->locked().out_rate, 44100u);
}

TEST(AudioOutput, FailuresWhenNeitherWayOpens) {
    struct Case {
        int devices;
        std::string expected;
    };
    // Both ways are refused in both cases. With no device at all the message says so; with devices
    // present the device's own error is passed on.
    for (const Case& c : {Case{0, "no sound device"}, Case{2, "device refused"}}) {
        Rig rig;
        rig.state->refuse_low_latency = rig.state->refuse_standard = true;
        rig.state->playback_devices = c.devices;
        Console console(std::filesystem::temp_directory_path());
        std::optional<AudioOutput> output =
            start_sound_output(console, std::make_shared<FakeAudioDevices>(rig.state), rig.mixer);
        EXPECT_FALSE(output);
        // back() on an empty vector is undefined, so the test has to stop here if nothing was
        // printed.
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
    // 128 / 48000 is 2.67 ms, printed as 2.7, while the buffer of 256 frames is 5.33 ms, printed
    // as 5.3. Doubling the rounded period would give 5.4.
    EXPECT_EQ(console.output_lines.back(), "sound: 48000 hz, 2 channels, low-latency mode, period 2.7 ms, buffer 5.3 ms");
}

TEST(AudioOutput, ControlCallsBeforeTheDeviceOpensAreWiped) {
    Rig rig;
    // The sound would need about 217,687 output frames to end, so an empty list after this short
    // run points to the reset and not to the sound finishing.
    auto sound = std::make_shared<Sound>(Sound{std::vector<float>(100000, 0.5f), 22050, 1});
    play_sound(*rig.mixer, sound, 1.0f, 1.0f);
    set_master_volume(*rig.mixer, 0.3f);
    {
        // The block gives the lock back before the start, since opening the device resets the
        // mixer under that lock.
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

TEST(AudioOutput, MixedSoundReachesTheDeviceThroughItsOwnThread) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    // Played after the start, because opening wipes what was queued before. 0.5 at volume 0.5 is
    // exactly 0.25 in float, so the samples can be counted by equality.
    play_sound(*rig.mixer, std::make_shared<Sound>(Sound{std::vector<float>(1000, 0.5f), 48000, 1}), 0.5f, 1.0f);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard guard(rig.mixer->lock());
        // The list is empty once the last frame is mixed; the stop below then ends the device's
        // work before its samples are read.
        return rig.mixer->locked().playing.empty();
    }));
    output->stop();
    std::lock_guard guard(rig.state->mutex);
    std::size_t loud = 0;
    for (float sample : rig.state->played) loud += sample == 0.25f ? 1 : 0;
    // 1000 mono frames on two channels: a smaller count means lost frames, a larger one means
    // repeated ones.
    EXPECT_EQ(loud, 2000u);
    EXPECT_NE(rig.state->filling_thread_name, "audio") << "the device's thread mixes, not the watching one";
}

TEST(AudioOutput, StopEndsTheThreadWhileTheDeviceHangs) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    // The hang must hit a device that is already asking for sound, not one still being opened.
    ASSERT_TRUE(eventually([&] { return rig.state->fills > 0; }));
    rig.state->hung = true;
    const auto before = std::chrono::steady_clock::now();
    output->stop();
    // One look every 10 ms; the margin is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    // Stopping also closes the stream, even though the device no longer responds.
    EXPECT_EQ(rig.state->streams(), 0);
}

TEST(AudioOutput, LostDeviceEndsTheThreadSilentlyAndTheMixerStaysUsable) {
    Rig rig;
    Result<AudioOutput> output = rig.start();
    ASSERT_TRUE(output);
    rig.state->lost = true;
    // The thread closes the stream by itself, without a call to stop, so the stream count is the
    // sign to wait for.
    EXPECT_TRUE(eventually([&] { return rig.state->streams() == 0; }));
    play_sound(*rig.mixer, std::make_shared<Sound>(Sound{{0.1f}, 48000, 1}), 1.0f, 1.0f);
    std::lock_guard guard(rig.mixer->lock());
    // With no device left nothing mixes any more, so even a sound of a single frame stays in the
    // list.
    EXPECT_EQ(rig.mixer->locked().playing.size(), 1u);
}

TEST(SoundProbe, DiskDriverPlaysTheToneThroughTheLowLatencyWay) {
    testing::TempFolder folder;
    const std::filesystem::path raw = folder / "out.raw";
    const testing::ProbeRun run = testing::run_probe(
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "HOME=" + folder.path().string()},
        {"--tone", "1000,0.5,0.2"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_NE(run.output.find("sound: 48000 hz, 2 channels, low-latency mode, period 2.7 ms, buffer 5.3 ms\n"),
              std::string::npos)
        << run.output;
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.3536, so this checks the loudness
    // and the next line the pitch.
    EXPECT_NEAR(testing::sox_stat(raw, 2, "RMS     amplitude"), 0.3536, 0.005);
    EXPECT_NEAR(testing::sox_stat(raw, 2, "Rough   frequency"), 1000, 15);
    // All of it played; a gap could only make it longer.
    EXPECT_GE(testing::sox_stat(raw, 2, "Length (seconds)"), 0.199);
}

// The longest run of frames in which every channel is exactly zero,
// between the first and the last frame that is not: a hole in the sound.
std::size_t longest_inner_silence(const std::vector<float>& samples, std::size_t channels) {
    // The division drops an incomplete last frame, so the reads below stay inside the vector.
    const std::size_t frames = samples.size() / channels;
    auto silent = [&](std::size_t frame) {
        // One channel at zero is not a hole; a frame counts as silent only if all its channels
        // are.
        for (std::size_t c = 0; c < channels; ++c) {
            if (samples[frame * channels + c] != 0.0f) return false;
        }
        return true;
    };
    std::size_t first = 0;
    while (first < frames && silent(first)) ++first;
    // last is one past the final sounding frame. Input that is empty or all zeros leaves first
    // equal to last, and the result is 0.
    std::size_t last = frames;
    while (last > first && silent(last - 1)) --last;
    std::size_t longest = 0, run = 0;
    for (std::size_t frame = first; frame < last; ++frame) {
        // A sounding frame sets the run back to 0: for 0.1, 0, 0, 0.2 it goes 0, 1, 2, 0 and the
        // longest is 2.
        run = silent(frame) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

std::vector<float> raw_floats(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration. A file that cannot be opened gives an empty result.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    // Copying the bytes avoids reading floats through a char pointer, which alignment and aliasing
    // rules forbid.
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// Every core kept busy until the object goes: the load under which a
// device fed late plays holes.
class BusyCores {
public:
    BusyCores() {
        // hardware_concurrency may return 0 when the number is unknown; one thread is started even
        // then.
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned index = 0; index < count; ++index) {
            threads_.emplace_back([this] {
                // volatile makes each step a real memory access, so the compiler cannot drop the
                // work.
                volatile std::uint64_t spin = 0;
                while (!done_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    ~BusyCores() {
        // The flag has to be set before the joins, or they would wait forever. Joining is
        // required, as destroying a running std::thread ends the program.
        done_ = true;
        for (std::thread& thread : threads_) thread.join();
    }

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> threads_;
};

TEST(SoundProbe, AToneOnABusyMachineHasNoHoles) {
    testing::TempFolder folder;
    const std::filesystem::path raw = folder / "out.raw";
    testing::ProbeRun run;
    {
        // The block limits the load to the probe's run; the cores are free again before the file
        // is measured.
        BusyCores busy;
        // 2 ms for each 128-frame period of 2.67 ms: the whole-millisecond
        // pace nearest to real time that is no slower than it.
        run = testing::run_probe({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw.string(), "SDL_DISKAUDIODELAY=2",
                                  "HOME=" + folder.path().string()},
                                 {"--tone", "1000,0.5,4"});
    }
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // The test is about the short period of this mode; in standard mode, with its longer period, a
    // pass would say nothing about it.
    ASSERT_NE(run.output.find("low-latency mode"), std::string::npos) << run.output;
    const std::vector<float> samples = raw_floats(raw);
    // Two channels for 4 seconds at 48000 Hz: at least 384,000 floats, so a tone cut short cannot
    // pass as one without holes.
    ASSERT_GE(samples.size(), 2u * 4 * 48000);
    // A 1 kHz sine never holds zero for two frames in a row.
    EXPECT_LT(longest_inner_silence(samples, 2), 2u) << "the device played silence inside the tone";
    EXPECT_NEAR(testing::sox_stat(raw, 2, "Length (seconds)"), 4.0, 0.01);
}

TEST(SoundProbe, DriverThatCannotStartIsReported) {
    testing::TempFolder folder;
    const testing::ProbeRun run =
        testing::run_probe({"SDL_AUDIODRIVER=nonexistent", "HOME=" + folder.path().string()}, {"--tone", "440,0.5,0.1"});
    // Having no sound is not an error for the program: it reports the reason and still exits with
    // 0.
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("no sound: "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace varlo::audio
