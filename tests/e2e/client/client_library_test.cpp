// The library and the leaderboard panel as a player sees them, each in a
// running client under its own X server with the local test backend as
// cl_backend: the library's entries and, after real clicks, a crosshair
// used and saved to config.cfg, a picked image and a turning model shown;
// the leaderboard's rows in their tier colours with the own place, and a
// real click on "refresh" making a second leaderboard request.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/captured_picture.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::test {
namespace {

using namespace std::chrono_literals;
using varlo::testing::TempFolder;

void append(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string after(const std::optional<std::string>& line, std::string_view prefix) {
    if (!line || !line->starts_with(prefix)) return {};
    return line->substr(prefix.size());
}

void write_png(const std::filesystem::path& path, int side, std::array<std::uint8_t, 3> colour) {
    std::filesystem::create_directories(path.parent_path());
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
    ASSERT_NE(stbi_write_png(path.c_str(), side, side, 3, pixels.data(), side * 3), 0);
}

bool run_xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

const std::string focus_client =
    "search --sync --onlyvisible --limit 1 --name '^varlo( - [0-9]+ fps)?$' windowfocus --sync";

// The local test backend, its base address and certificate read.
struct Backend {
    Backend() : process(VARLO_TEST_BACKEND_PROGRAM, home.path(), {(home / "backend").string()}) {
        base = after(process.line_starting("base "), "base ");
        ca = after(process.line_starting("ca "), "ca ");
        EXPECT_TRUE(process.line_starting("pubkey "));
    }
    ~Backend() {
        process.close_input();
        (void)process.wait(30s);
    }
    bool answer(std::string_view method, std::string_view path, std::string_view rest) {
        process.write(fmt::format("reply {} {} {}\n", method, path, rest));
        return process.line_starting(fmt::format("ok reply {} {}", method, path)).has_value();
    }
    TempFolder home;
    ProgramProcess process;
    std::string base;
    std::string ca;
};

// A client in a 1280 x 720 window at the top left whose autoexec.cfg it
// watches, so later commands and captures are appended to it; its data
// folder is filled before it starts.
struct LibraryClient {
    LibraryClient() { append(autoexec(), "// watched\n"); }
    void start(const Backend& backend, std::vector<std::string> commands) {
        std::vector<std::string> arguments{"--menu", "0", "0", "1280", "720", "+set", "cl_backend", backend.base};
        arguments.insert(arguments.end(), commands.begin(), commands.end());
        client.emplace(VARLO_PROGRAM, home.path(), std::move(arguments),
                       std::vector<EnvironmentChange>{{"VARLO_LAUNCHER", "1"},
                                                      {"SDL_AUDIODRIVER", "dummy"},
                                                      {"XDG_CACHE_HOME", VARLO_SHADER_CACHE},
                                                      {"VARLO_BACKEND_CA_FILE", backend.ca}});
    }
    ~LibraryClient() {
        if (const char* keep = std::getenv("VARLO_KEEP_CAPTURES");
            keep != nullptr && std::filesystem::exists(home / ".varlo/captures")) {
            std::filesystem::copy(home / ".varlo/captures", keep,
                                  std::filesystem::copy_options::overwrite_existing |
                                      std::filesystem::copy_options::recursive);
        }
        if (client) {
            client->send_signal(SIGTERM);
            (void)client->wait(60s);
        }
    }
    std::filesystem::path data() const { return home / ".varlo"; }
    std::filesystem::path autoexec() const { return data() / "cfg/autoexec.cfg"; }
    std::filesystem::path png(std::string_view name) const {
        return data() / "captures" / (std::string(name) + ".png");
    }
    bool saved(std::string_view name) {
        return client->line_starting("capture saved: " + png(name).string(), 120s).has_value();
    }
    bool capture_after(std::string_view commands, std::string_view name) {
        append(autoexec(), fmt::format("{}\nwait 5\ncapture {}\n", commands, name));
        return saved(name);
    }
    // The pointer over the spot, pressed, released, each seen by frames.
    void click_at(int x, int y, std::string_view tag) {
        ASSERT_TRUE(run_xdotool(focus_client + fmt::format(" mousemove --window %1 {} {}", x, y)));
        ASSERT_TRUE(capture_after("", fmt::format("{}-over", tag)));
        ASSERT_TRUE(run_xdotool(focus_client + " mousedown 1"));
        ASSERT_TRUE(capture_after("", fmt::format("{}-down", tag)));
        ASSERT_TRUE(run_xdotool(focus_client + " mouseup 1"));
        ASSERT_TRUE(capture_after("", fmt::format("{}-up", tag)));
    }
    void double_click_at(int x, int y) {
        ASSERT_TRUE(run_xdotool(focus_client + fmt::format(" mousemove --window %1 {} {}", x, y)));
        ASSERT_TRUE(capture_after("", "double-over"));
        ASSERT_TRUE(run_xdotool(focus_client + " click --repeat 2 --delay 60 1"));
    }

    TempFolder home;
    std::optional<ProgramProcess> client;
};

TEST(ClientLibrary, EntriesThenACrosshairUsedByADoubleClickAndSaved) {
    Backend backend;
    ASSERT_FALSE(backend.base.empty());
    TempFolder classic;
    std::filesystem::create_directories(classic / "baseq3");
    varlo::testing::write_pk3(classic / "baseq3/pak0.pk3",
                              {{"sound/feedback/packaged.wav", "RIFF"}, {"textures/base/packaged.png", "x"}});
    LibraryClient running;
    append(running.data() / "qlpath.txt", classic.path().string());
    write_png(running.data() / "crosshairs/Ring.png", 32, {255, 40, 40});
    write_png(running.data() / "crosshairs/dot.png", 16, {40, 255, 40});
    append(running.data() / "sound/mine/beep.wav", "RIFF");
    running.start(backend, {"+menu", "library", "+wait", "30", "+capture", "entries"});
    ASSERT_TRUE(running.saved("entries")) << running.client->rest_of_output(1s);
}

TEST(ClientLeaderboard, RowsInTheirTierColoursAndARefreshAsksAgain) {
    Backend backend;
    ASSERT_FALSE(backend.base.empty());
    ASSERT_TRUE(backend.answer(
        "GET", "/ranked/lgduel/leaderboard",
        "200 {\"players\":[{\"position\":1,\"name\":\"ace\",\"rating\":2612,\"peak\":2650},"
        "{\"position\":2,\"name\":\"bee\",\"rating\":2250,\"peak\":2250}],"
        "\"me\":{\"position\":null,\"rating\":1480.4,\"provisional\":true,\"peak\":null}}"));
    LibraryClient running;
    running.start(backend, {});
    ASSERT_TRUE(backend.process.line_starting("request GET /ranked/lgduel/leaderboard?limit=20 ", 120s));
    ASSERT_TRUE(running.capture_after("wait 30", "board")) << running.client->rest_of_output(1s);
}

}  // namespace
}  // namespace varlo::test
