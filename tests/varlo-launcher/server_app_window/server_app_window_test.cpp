// The server app opened by `varlo-launcher --server --capture` over the
// real varlo-ds of this build, installed the way a user installs a build:
// it reads the server's listing, writes serverapp.cfg (owner-only) in the
// frame the listing arrives, and saves one frame of its client area.

#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <string>

#include <stb_image.h>

#include <gtest/gtest.h>

#include "tests/e2e/wait_until.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo-launcher/launcher_process.hpp"

namespace varlo {
namespace {

using testing::LauncherProcessTest;
using testing::LauncherRun;

constexpr std::string_view header =
    "// the server app's settings (the launcher's \"launch server\"): it writes this file and\n"
    "// starts varlo-ds with \"+exec serverapp\". only settings changed from their default are here.\n";

class ServerAppWindow : public LauncherProcessTest {
protected:
    // The backend is a closed port of this machine: the news worker fails
    // at once, and nothing leaves the machine.
    std::vector<test::EnvironmentChange> environment() const {
        return {{"VARLO_LAUNCHER_BACKEND", "https://127.0.0.1:9"},
                {"SDL_AUDIODRIVER", "dummy"},
                {"MESA_SHADER_CACHE_DIR", VARLO_SHADER_CACHE}};
    }
};

TEST_F(ServerAppWindow, ACaptureRunReadsTheListingAndWritesTheSettings) {
    const LauncherRun installed = run({"--install", VARLO_RELEASE_FOLDER}, environment());
    ASSERT_EQ(installed.exit_status, 0) << installed.output;

    const std::filesystem::path capture = root / "server app.png";
    const LauncherRun shown = run({"--server", "--capture", capture.string()}, environment());
    ASSERT_EQ(shown.exit_status, 0) << shown.output;

    const std::filesystem::path cfg = home / ".varlo" / "cfg" / "serverapp.cfg";
    EXPECT_EQ(testing::file_text(cfg), std::string(header) + "map \"square\"\n");
    struct stat facts {};
    ASSERT_EQ(::stat(cfg.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777u, 0600u);

    // The client area at the display's scale (Xvfb's is 1), every pixel
    // opaque, text drawn on the black.
    int width = 0;
    int height = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load(capture.c_str(), &width, &height, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 680);
    std::size_t lit = 0;
    bool opaque = true;
    for (std::size_t at = 0; at < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++at) {
        const stbi_uc* pixel = pixels + at * 4;
        if (pixel[3] != 255) opaque = false;
        if (pixel[0] > 60 || pixel[1] > 60 || pixel[2] > 60) ++lit;
    }
    stbi_image_free(pixels);
    EXPECT_TRUE(opaque);
    EXPECT_GT(lit, 2000u);
}

TEST_F(ServerAppWindow, SigtermClosesTheWindowLikeItsCloseBox) {
    const LauncherRun installed = run({"--install", VARLO_RELEASE_FOLDER}, environment());
    ASSERT_EQ(installed.exit_status, 0) << installed.output;
    const std::filesystem::path cfg = home / ".varlo" / "cfg" / "serverapp.cfg";
    std::vector<test::EnvironmentChange> all{{"VARLO_LAUNCHER_UPDATED", std::nullopt}};
    const std::vector<test::EnvironmentChange> own = environment();
    all.insert(all.end(), own.begin(), own.end());
    test::ProgramProcess app(launcher_folder / "varlo-launcher", home.path(), {"--server"}, all);
    // serverapp.cfg comes in the frame the listing arrived: the window runs.
    ASSERT_TRUE(test::wait_until([&] { return std::filesystem::exists(cfg); }));
    app.send_signal(SIGTERM);
    const std::optional<test::ProcessEnd> end = app.wait();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_status, 0) << app.rest_of_output();
}

}  // namespace
}  // namespace varlo
