// The sound probe's voice loopback: a tone captured through SDL's disk
// driver, coded, decoded and played back into the disk driver's output.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/probe_run.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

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
    EXPECT_NEAR(sox_stat(folder / "out.raw", 2, "Rough   frequency"), 440, 10);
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
