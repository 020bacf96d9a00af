// The sound probe's voice loopback: a tone captured through SDL's disk
// driver, coded, decoded and played back into the disk driver's output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "tests/audio/probe_run.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

// The first channel of a raw interleaved float file.
std::vector<float> first_channel(const std::filesystem::path& raw, std::size_t channels) {
    const std::string bytes = read_bytes(raw);
    std::vector<float> all(bytes.size() / sizeof(float));
    std::memcpy(all.data(), bytes.data(), all.size() * sizeof(float));
    std::vector<float> channel;
    for (std::size_t index = 0; index < all.size(); index += channels) channel.push_back(all[index]);
    return channel;
}

// The whole-hertz frequency between low and high with the most energy (a
// Goertzel filter per hertz): a pitch measure that gaps and cuts in the
// stream do not move.
int spectral_peak(const std::vector<float>& samples, int low, int high) {
    int best = low;
    double best_power = -1;
    for (int hz = low; hz <= high; ++hz) {
        const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * hz / 48000.0);
        double previous = 0;
        double before = 0;
        for (float sample : samples) {
            const double now = sample + coefficient * previous - before;
            before = previous;
            previous = now;
        }
        const double power = previous * previous + before * before - coefficient * previous * before;
        if (power > best_power) {
            best_power = power;
            best = hz;
        }
    }
    return best;
}

TEST(SoundProbeVoice, LoopbackOfAToneKeepsItsPitchAndEnergy) {
    TempFolder folder;
    const std::filesystem::path input = folder / "in.raw";
    (void)sox_file(input, "-n -r 48000 -c 1 -e floating-point -b 32 -t raw", "synth 2 sine 440 vol 0.5");
    const ProbeRun run = run_probe({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILEIN=" + input.string(),
                                    "SDL_DISKAUDIOFILE=" + (folder / "out.raw").string(), "HOME=" + (folder / "home").string()},
                                   {"--set", "voice_noisesuppression", "0", "--voice-loopback", "2.5"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find("microphone:"), std::string::npos) << run.output;
    const double sent = sox_stat(input, 1, "RMS     amplitude");
    const double heard = sox_stat(folder / "out.raw", 2, "RMS     amplitude");
    EXPECT_NEAR(sent, 0.354, 0.002);
    EXPECT_NEAR(20.0 * std::log10(heard / sent), 0.0, 1.5);
    EXPECT_NEAR(spectral_peak(first_channel(folder / "out.raw", 2), 300, 600), 440, 2);
}

TEST(SoundProbeVoice, CaptureThatCannotStartIsReportedEvenWithoutSound) {
    TempFolder folder;
    const ProbeRun run = run_probe({"SDL_AUDIODRIVER=nonexistent", "HOME=" + folder.path().string()},
                                   {"--voice-loopback", "0.1"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_NE(run.output.find("no sound: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\nmicrophone: can't open the microphone: "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace varlo::testing
