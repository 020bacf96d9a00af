// The client's made-up sounds as a player hears them: a jump in the local
// game, with its slot naming a sound of the free game data, puts energy into
// SDL's disk output after the jump and none before.

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::test {
namespace {

using varlo::testing::append_file;
using namespace std::chrono_literals;
using varlo::testing::TempFolder;

// Reads the file whole and in binary, so the length of the result is the file's size in bytes. A
// file that can't be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the command's standard output is collected, so a command whose figures go to standard error
// has to redirect them itself. A pipe that can't be opened gives an empty string, and the
// command's exit status is dropped.
std::string command_output(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

// One figure of sox's "stat" for the first channel of a raw 48 kHz stereo
// float file; -1 when sox gives none.
double sox_figure(const std::filesystem::path& raw, std::string_view figure) {
    // The null output (-n) makes sox measure without writing audio, and "remix 1" keeps the first
    // channel alone. Its stat effect prints on standard error, hence the 2>&1.
    const std::string output = command_output("sox -t raw -r 48000 -e floating-point -b 32 -c 2 '" + raw.string() +
                                              "' -n remix 1 stat 2>&1");
    const std::size_t at = output.find(figure);
    if (at == std::string::npos) return -1;
    // The number is taken after the first colon that follows the label, and stod skips the padding
    // before it. The label must match sox's text to the space, as in "Rough   frequency" with
    // three.
    return std::stod(output.substr(output.find(':', at) + 1));
}

double sox_maximum(const std::filesystem::path& raw) { return sox_figure(raw, "Maximum amplitude"); }

// The client with a 440 Hz tone as its microphone, holding the talk key
// until a capture is saved; what it played.
std::string heard_with_tone(const TempFolder& home, std::string_view loopback) {
    const std::filesystem::path input = home / "in.raw";
    const std::filesystem::path output = home / "out.raw";
    // The loopback test calls this twice with one home, so the first run's sound must be gone
    // before the second is measured.
    std::filesystem::remove(output);
    (void)command_output("sox -n -r 48000 -c 1 -e floating-point -b 32 -t raw '" + input.string() +
                         "' synth 60 sine 440 vol 0.5");
    // SDL's disk driver stands in for both devices: what the client plays is written to out.raw,
    // and what it records is read from in.raw.
    const std::vector<EnvironmentChange> environment{{"VARLO_LAUNCHER", "1"},
                                                     {"SDL_AUDIODRIVER", "disk"},
                                                     {"SDL_DISKAUDIOFILE", output.string()},
                                                     {"SDL_DISKAUDIOFILEIN", input.string()},
                                                     {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};
    // In "++voicerecord" the first plus marks a console command on the command line and the second
    // belongs to the command's name, the pressed form of a key.
    ClientProcess client(home.path(),
                         {"+set", "voice_noisesuppression", "0", "+set", "voice_loopback", std::string(loopback),
                          "++voicerecord", "+wait", "400", "+capture", "voice"},
                         environment);
    const std::string saved = "capture saved: " + (home / ".varlo/captures").string() + "/voice.png";
    EXPECT_TRUE(client.line_starting(saved, 120s)) << client.rest_of_output(1s);
    // The client is ended and waited for before the path is returned, so callers measure a file
    // that is no longer growing.
    client.send_signal(SIGTERM);
    (void)client.wait(60s);
    return output.string();
}

TEST(ClientSounds, LoopbackPlaysTheMicrophonesToneAndIsSilentWithoutIt) {
    TempFolder home;
    const std::string looped = heard_with_tone(home, "1");
    // The tone goes in at half volume, a peak near 0.5, so 0.1 leaves room for loss on the way
    // through the voice code. The frequency may lie between 410 and 470 Hz, which tells the tone
    // from noise.
    EXPECT_GT(sox_maximum(looped), 0.1);
    EXPECT_NEAR(sox_figure(looped, "Rough   frequency"), 440, 30);
    const std::string alone = heard_with_tone(home, "0");
    EXPECT_LT(sox_maximum(alone), 0.001) << "off a server without loopback nothing is captured";
}

TEST(ClientSounds, AJumpOfflineIsHeardAfterItAndNotBefore) {
    TempFolder home;
    std::vector<std::filesystem::path> pk3s;
    for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
        const std::optional<std::filesystem::path> pk3 = varlo::testing::game_pk3(name);
        if (!pk3) GTEST_SKIP() << varlo::testing::missing_game_data(name);
        pk3s.push_back(*pk3);
    }
    const std::filesystem::path classic = varlo::testing::make_classic_folder(home / "classic", pk3s);
    std::filesystem::create_directories(home / ".varlo/cfg");
    // The temporary stream closes at the end of this statement, so the path is on disk before the
    // client starts.
    std::ofstream(home / ".varlo/qlpath.txt") << classic.string();
    const std::filesystem::path autoexec = home / ".varlo/cfg/autoexec.cfg";
    append_file(autoexec, "// watched\n");
    const std::filesystem::path output = home / "out.raw";
    const std::vector<EnvironmentChange> environment{{"VARLO_LAUNCHER", "1"},
                                                     {"SDL_AUDIODRIVER", "disk"},
                                                     {"SDL_DISKAUDIOFILE", output.string()},
                                                     {"SDL_DISKAUDIODELAY", "12"},
                                                     {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}};
    ClientProcess client(home.path(),
                         {"+set", "snd_jump", "sound/world/jumppad.wav", "+setviewpos", "0", "0", "40", "0", "0",
                          "+wait", "100", "+capture", "before"},
                         environment);
    const std::string saved = "capture saved: " + (home / ".varlo/captures").string() + "/";
    ASSERT_TRUE(client.line_starting(saved + "before.png", 120s)) << client.rest_of_output(1s);
    // A frame is two 4-byte floats, 8 bytes, and the file may be caught in the middle of one.
    // Rounding down puts the cut on a frame boundary: 1003 bytes become 1000. A cut elsewhere
    // would make sox read the second part with shifted samples.
    const std::size_t before_bytes = file_bytes(output).size() / 8 * 8;
    // The key is held for 20 frames and released, then 200 more pass, so the sound has time to
    // reach the output before the capture line ends the wait.
    append_file(autoexec, "+moveup\nwait 20\n-moveup\nwait 200\ncapture after\n");
    ASSERT_TRUE(client.line_starting(saved + "after.png", 120s)) << client.rest_of_output(1s);
    client.send_signal(SIGTERM);
    (void)client.wait(60s);

    const std::string heard = file_bytes(output);
    // Both halves must hold samples: silence in an empty first part would prove nothing, and
    // substr throws when the cut lies beyond the end.
    ASSERT_GT(heard.size(), before_bytes);
    ASSERT_GT(before_bytes, 0u) << "the output was running before the jump";
    std::ofstream(home / "before.raw", std::ios::binary) << heard.substr(0, before_bytes);
    std::ofstream(home / "after.raw", std::ios::binary) << heard.substr(before_bytes);
    EXPECT_LT(sox_maximum(home / "before.raw"), 0.001);
    EXPECT_GT(sox_maximum(home / "after.raw"), 0.01);
}

}  // namespace
}  // namespace varlo::test
