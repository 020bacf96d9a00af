// The sound probe playing sound slots from a classic folder: the free game
// data and a generated pk3, heard through SDL's disk driver.
#include <gtest/gtest.h>

#include "tests/audio/probe_run.hpp"
#include "tests/audio/sound_fixtures.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::testing {
namespace {

// Runs the sound probe on a classic game folder and checks each slot twice over: the printed line
// gives the frames, rate, channels and final volume, and the raw file shows what was really
// played. One test uses the free game data and is skipped without it, the other builds its own
// pack with a known tone. The runs of a test share one output file, so each measurement has to
// come before the next run.
std::vector<std::string> disk_environment(const TempFolder& folder) {
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (folder / "out.raw").string(), "SDL_DISKAUDIODELAY=12",
            "HOME=" + (folder / "home").string()};
}

TEST(SoundProbeSlots, FreeGameDataClickAndSargesJump) {
    const auto pak0 = game_pk3("pak0.pk3");
    const auto pak6 = game_pk3("pak6-patch088.pk3");
    // Both packs are needed, and the check must come before they are dereferenced below.
    if (!pak0 || !pak6) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    const std::filesystem::path classic = make_classic_folder(folder / "classic", {*pak0, *pak6});

    const ProbeRun click = run_probe(disk_environment(folder), {"--game", classic.string(), "--slot", "32"});
    ASSERT_EQ(click.exit_code, 0) << click.output;
    // The line breaks at both ends force a match of the whole line, so a volume such as 1.5 would
    // not pass as 1.
    EXPECT_NE(click.output.find("\nslot 32: 3655 frames, 44100 hz, 1 channels, volume 1\n"), std::string::npos)
        << click.output;
    // The report alone does not prove that anything was heard; this only asks for a signal well
    // above silence.
    EXPECT_GT(sox_stat(folder / "out.raw", 2, "RMS     amplitude"), 0.01);

    const ProbeRun jump = run_probe(disk_environment(folder), {"--game", classic.string(), "--set", "snd_jump_vol", "0.5",
                                                               "--slot", "20", "--model", "sarge", "--gain", "0.5"});
    ASSERT_EQ(jump.exit_code, 0) << jump.output;
    // The volume setting and the gain multiply: 0.5 * 0.5 = 0.25.
    EXPECT_NE(jump.output.find("\nslot 20: 16986 frames, 44100 hz, 1 channels, volume 0.25\n"), std::string::npos)
        << jump.output;

    const ProbeRun chat = run_probe(disk_environment(folder), {"--game", classic.string(), "--slot", "34"});
    ASSERT_EQ(chat.exit_code, 0) << chat.output;
    // These packs give slot 34 no sound, which is reported as nothing with exit code 0. The next
    // test supplies a file for the same slot.
    EXPECT_NE(chat.output.find("\nslot 34: nothing\n"), std::string::npos) << chat.output;
}

TEST(SoundProbeSlots, GeneratedPk3PlaysAtTheSlotsVolume) {
    TempFolder folder;
    const std::string ogg = sox_file(folder / "talk.ogg", "-n -r 48000 -c 1 -b 16 -t ogg", "synth 0.2 sine 1000 vol 0.5");
    // A tiny or empty result means that sox did not produce the tone; stopping here keeps that
    // apart from a fault in the probe.
    ASSERT_GT(ogg.size(), 1000u);
    std::filesystem::create_directories(folder / "classic/baseq3");
    write_pk3(folder / "classic/baseq3/voices.pk3", {Pk3Entry("sound/player/talk.ogg", ogg)});

    const ProbeRun run = run_probe(disk_environment(folder), {"--game", (folder / "classic").string(), "--set",
                                                              "snd_chat_vol", "0.5", "--slot", "34"});
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // 0.2 s at 48000 Hz are 9600 frames, so the whole file was decoded.
    EXPECT_NE(run.output.find("\nslot 34: 9600 frames, 48000 hz, 1 channels, volume 0.5\n"), std::string::npos)
        << run.output;
    // The tone's amplitude 0.5 times the slot's volume 0.5 is a peak of 0.25, or an RMS of about
    // 0.177. The margin leaves room for the lossy ogg encoding.
    EXPECT_NEAR(sox_stat(folder / "out.raw", 2, "RMS     amplitude"), 0.25 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(sox_stat(folder / "out.raw", 2, "Rough   frequency"), 1000, 20);

    const ProbeRun muted = run_probe(disk_environment(folder), {"--game", (folder / "classic").string(), "--set",
                                                                "snd_chat_mute", "1", "--slot", "34"});
    // A muted slot yields no sound at all rather than one at volume 0. Only the text is checked,
    // since the file may still hold the run before.
    EXPECT_NE(muted.output.find("\nslot 34: nothing\n"), std::string::npos) << muted.output;
}

}  // namespace
}  // namespace varlo::testing
