// What the client draws of the game, seen in its captures: the own figure
// as a box with its hitbox lines in third person on the square world, and
// the first-person gun of the free game data moving with cg_guny, and the
// own lightning beam while the trigger is held.

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include "tests/e2e/program_process.hpp"
#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::test {
namespace {

using varlo::testing::TempFolder;
using namespace std::chrono_literals;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

Image read_png(const std::filesystem::path& path) {
    Image image;
    int channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (pixels == nullptr) return image;
    image.rgba.assign(pixels, pixels + static_cast<std::ptrdiff_t>(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return image;
}

// Runs the client with the console text, which asks for `captures`
// captures; their PNGs by name once all are saved.
std::vector<Image> captures(const TempFolder& home, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& names) {
    ClientProcess client(
        home.path(), arguments,
        {{"VARLO_LAUNCHER", "1"}, {"SDL_AUDIODRIVER", "dummy"}, {"XDG_CACHE_HOME", VARLO_SHADER_CACHE}});
    std::vector<Image> images;
    for (const std::string& name : names) {
        const std::optional<std::string> saved = client.line_starting("capture saved:", 120s);
        EXPECT_TRUE(saved.has_value()) << name << ": " << client.rest_of_output(1s);
        images.push_back(read_png(home / ".varlo/captures" / (name + ".png")));
    }
    client.send_signal(SIGTERM);
    EXPECT_TRUE(client.wait(60s).has_value());
    return images;
}

TEST(ClientDrawing, ThirdPersonShowsTheBoxBelowTheMiddleWithRedHitboxLines) {
    TempFolder home;
    const std::vector<Image> shots = captures(home,
                                              {"+set", "cg_thirdperson", "1", "+set", "cg_drawhitboxes", "1", "+set",
                                               "cg_hitboxplayers", "all", "+wait", "30", "+capture", "box"},
                                              {"box"});
    const Image& image = shots.at(0);
    ASSERT_EQ(image.width, 1280);
    ASSERT_EQ(image.height, 720);
    // Below the middle: the box's brown (0.45, 0.25, 0.15 lit between 0.5
    // and 1): red clearly above green above blue.
    const std::array<int, 3> box = image.at(600, 650);
    EXPECT_GT(box[0], box[1] + 20) << box[0] << " " << box[1] << " " << box[2];
    EXPECT_GT(box[1], box[2] + 10);
    // The floor beside it is grey.
    const std::array<int, 3> floor = image.at(100, 650);
    EXPECT_LT(std::abs(floor[0] - floor[2]), 30);
    // Hitbox lines: strongly red pixels (1, 0.19, 0.19) somewhere around the box.
    int red = 0;
    for (int y = 360; y < 720; ++y) {
        for (int x = 400; x < 880; ++x) {
            const std::array<int, 3> p = image.at(x, y);
            if (p[0] > 180 && p[1] < 90 && p[2] < 90) ++red;
        }
    }
    EXPECT_GT(red, 20);
}

TEST(ClientDrawing, TheGunStandsRightOfCentreWithGunY12AndLeftWithMinus12) {
    const std::optional<std::filesystem::path> pak0 = varlo::testing::game_pk3("pak0.pk3");
    if (!pak0) GTEST_SKIP() << varlo::testing::missing_game_data("pak0.pk3");
    TempFolder home;
    const std::filesystem::path classic = varlo::testing::make_classic_folder(home / "classic", {*pak0});
    std::filesystem::create_directories(home / ".varlo");
    std::ofstream(home / ".varlo/qlpath.txt") << classic.string();
    // One run: the spawn point, and so the view, is the same for all three.
    const std::vector<Image> shots =
        captures(home,
                 {"+set", "cg_drawgun", "0", "+wait", "30", "+capture", "none", "+wait", "5", "+set", "cg_drawgun", "1",
                  "+set", "cg_guny", "12", "+wait", "5", "+capture", "right", "+wait", "5", "+set", "cg_guny", "-12",
                  "+wait", "5", "+capture", "left"},
                 {"none", "right", "left"});
    ASSERT_EQ(shots.size(), 3u);
    const Image& none = shots[0];
    const Image& right = shots[1];
    const Image& left = shots[2];
    ASSERT_EQ(none.width, 1280);
    ASSERT_EQ(right.width, 1280);
    ASSERT_EQ(left.width, 1280);
    // Pixels that differ from the gunless frame, by side of the middle.
    const auto sides = [&](const Image& gun) {
        std::array<int, 2> count{};
        for (int y = 0; y < gun.height; ++y) {
            for (int x = 0; x < gun.width; ++x) {
                const std::array<int, 3> a = gun.at(x, y), b = none.at(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30) {
                    ++count[x < gun.width / 2 ? 0 : 1];
                }
            }
        }
        return count;
    };
    const std::array<int, 2> r = sides(right);
    const std::array<int, 2> l = sides(left);
    EXPECT_GT(r[1], 1000);
    EXPECT_GT(r[1], 4 * r[0]) << r[0] << " left, " << r[1] << " right";
    EXPECT_GT(l[0], 1000);
    EXPECT_GT(l[0], 4 * l[1]) << l[0] << " left, " << l[1] << " right";
}

// The held trigger draws the own lightning beam out from the figure in
// third person: blue pixels the frame before it has none of.
TEST(ClientDrawing, TheHeldTriggerDrawsABlueBeam) {
    TempFolder home;
    const std::vector<Image> shots =
        captures(home,
                 {"+set", "cg_thirdperson", "1", "+wait", "30", "+capture", "still", "+wait", "5", "++attack", "+wait",
                  "10", "+capture", "firing"},
                 {"still", "firing"});
    ASSERT_EQ(shots.size(), 2u);
    const auto blue = [](const Image& image) {
        int count = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::array<int, 3> c = image.at(x, y);
                if (c[2] > c[0] + 80 && c[2] > c[1] + 40) ++count;
            }
        }
        return count;
    };
    const int before = blue(shots[0]);
    const int after = blue(shots[1]);
    EXPECT_GT(after, before + 200) << before << " before, " << after << " firing";
}

}  // namespace
}  // namespace varlo::test
