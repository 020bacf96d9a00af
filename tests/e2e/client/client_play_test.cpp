// The client as a test drives it end to end: a capture of the first frame
// on the command line, then the window manager's way of closing a program.

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::test {
namespace {

using varlo::testing::file_text;
using varlo::testing::TempFolder;

TEST(ClientPlay, CapturesTheGameAndEndsOnSigterm) {
    TempFolder home;
    ClientProcess client(
        home.path(), {"+set", "cl_overlay", "0", "+capture", "a"},
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    const std::optional<std::string> saved = client.line_starting("capture saved:", std::chrono::seconds(120));
    ASSERT_TRUE(saved.has_value()) << client.rest_of_output(std::chrono::seconds(1));
    const std::filesystem::path captures = home / ".varlo/captures";
    EXPECT_EQ(*saved, "capture saved: " + (captures / "a.png").string());
    client.send_signal(SIGTERM);
    const std::optional<ProcessEnd> end = client.wait(std::chrono::seconds(60));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0);
    EXPECT_FALSE(end->signal.has_value());

    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load((captures / "a.png").c_str(), &width, &height, &channels, 0);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    EXPECT_EQ(channels, 4);
    // Opaque everywhere; the game's clear colour (0.1, 0.12, 0.16) above the
    // square world's walls, its floor below the middle.
    int off = 0;
    int clear_at_bottom = 0;
    for (int i = 0; i < width * height; ++i) {
        const stbi_uc* p = pixels + i * 4;
        const bool clear = std::abs(p[0] - 26) <= 1 && std::abs(p[1] - 31) <= 1 && std::abs(p[2] - 41) <= 1;
        if (p[3] != 255 || (i < width * 10 && !clear)) ++off;
        if (i >= width * (height - 10) && clear) ++clear_at_bottom;
    }
    EXPECT_EQ(clear_at_bottom, 0) << "the floor is drawn";
    stbi_image_free(pixels);
    EXPECT_EQ(off, 0);
    EXPECT_NE(file_text(captures / "a.txt").find("\nmap: square\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / ".varlo/cfg/config.cfg"));
}

}  // namespace
}  // namespace varlo::test
