// The render probe as the later pass tests use it: a scene file in, a PNG
// and one line per frame out.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

#include <stb/stb_image_write.h>
#include <sstream>

#include "model/image.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::testing {
namespace {

// Each case runs the render probe as a program of its own and judges it from outside, by its exit
// status, its printed lines and the PNG it leaves. run_probe writes the scene JSON into the test's
// temporary folder, waits for the program and collects its output; the capture is then decoded and
// its pixels are compared with numbers worked out in the test. Runs in one folder share their file
// names, so a capture has to be read before the next run replaces it. Cases built on the game's
// own maps or models skip without their pk3, while the rest make the files they need.
struct ProbeRun {
    int status = -1;
    std::vector<std::string> lines;
};

// std::system returns only once the program has ended, so out.txt is complete when it is read.
// Only standard output is redirected there; error output does not appear in the lines. The status
// is the raw value from std::system, which the tests compare with 0 and nothing else.
ProbeRun run_probe(const TempFolder& folder, const std::string& scene) {
    write_file(folder / "scene.json", scene);
    const std::string command = std::string(VARLO_RENDER_PROBE) + " " + (folder / "scene.json").string() + " " +
                                (folder / "out.png").string() + " > " + (folder / "out.txt").string();
    ProbeRun run;
    run.status = std::system(command.c_str());
    std::ifstream out(folder / "out.txt");
    for (std::string line; std::getline(out, line);) run.lines.push_back(line);
    return run;
}

// A file that cannot be opened gives an empty vector instead of an error, so a missing capture
// shows up at the check on decode_image's result.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RenderProbe, WritesTheLastCaptureAndATimerLinePerFrame) {
    TempFolder folder;
    const ProbeRun run = run_probe(folder, R"({"size": [64, 48], "frames": 8, "clear": [0.10, 0.12, 0.16, 1]})");
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 8u);
    // The first six frames must report no GPU time. Frame 7 is left open, and frame 8 needs only
    // the right beginning, since the text after it varies from run to run.
    for (int frame = 1; frame <= 6; ++frame)
        EXPECT_EQ(run.lines[static_cast<std::size_t>(frame - 1)], fmt::format("frame {} gpu absent", frame));
    EXPECT_TRUE(run.lines[7].starts_with("frame 8 gpu ")) << run.lines[7];

    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 64u);
    EXPECT_EQ(png->height, 48u);
    for (std::size_t i = 0; i < png->rgba.size(); i += 4) {
        // The clear colour in bytes: 0.10 * 255 = 25.5, 0.12 * 255 = 30.6 and 0.16 * 255 = 40.8.
        // The step of four visits every pixel, so a stray mark anywhere fails the test.
        ASSERT_NEAR(png->rgba[i], 26, 2);
        ASSERT_NEAR(png->rgba[i + 1], 31, 2);
        ASSERT_NEAR(png->rgba[i + 2], 41, 2);
        ASSERT_EQ(png->rgba[i + 3], 255);
    }
}

TEST(RenderProbe, ReportsAResizeAndItsFailure) {
    TempFolder folder;
    const ProbeRun resized = run_probe(folder, R"({"size": [64, 48], "resize_to": [32, 16]})");
    ASSERT_EQ(resized.status, 0);
    ASSERT_FALSE(resized.lines.empty());
    EXPECT_EQ(resized.lines[0], "resize 32 16 ok");
    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 32u);

    // 20000 has to lie above the driver's largest texture size, which is what makes GL answer with
    // GL_INVALID_VALUE. The probe must report the refused resize on its first line and then exit
    // with a failure.
    const ProbeRun refused = run_probe(folder, R"({"size": [64, 48], "resize_to": [20000, 20]})");
    ASSERT_FALSE(refused.lines.empty());
    EXPECT_EQ(refused.lines[0], "resize 20000 20 error glTextureStorage2D failed: GL_INVALID_VALUE");
    EXPECT_NE(refused.status, 0);  // nothing to capture
}

// The matrix is column-major. Its 1/256 and 1/192 bring x and y to the edges of the view, and
// depth is 0.5 - 0.0001 * z, so higher ground is nearer to the viewer.
TEST(RenderProbe, DrawsTheSquareFromAboveWithAFloorTint) {
    TempFolder folder;
    // 8 units a pixel over x, y in [-256, 256] x [-192, 192], looking down.
    const ProbeRun run = run_probe(folder, R"({"size": [64, 48], "map": "square", "floor_tint": [0.5, 1, 1],
        "view_proj": [0.00390625, 0, 0, 0, 0, 0.005208333, 0, 0, 0, 0, -0.0001, 0, 0, 0, 0.5, 1]})");
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0], "mesh 180 vertices, 0 lightmap pages");
    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    // Pixel (36, 20) sees world (36, 28): inside a cell, so the grid's plain
    // colour, shaded for an upward face, with the red halved by the tint.
    const float shade = 0.6f + 0.4f * 0.80812204f;
    // The centre of pixel 36 is (36.5 - 32) * 8 = 36 in x, and that of row 20 is (24 - 20.5) * 8 =
    // 28 in y, as rows count down from the top.
    const std::size_t at = (20 * 64 + 36) * 4;
    // With shade about 0.923 the expected bytes are near 53, 111 and 118. Without the tint red
    // would be near 106, far outside the tolerance of 2.
    EXPECT_NEAR(png->rgba[at], 0.45 * shade * 0.5 * 255, 2);
    EXPECT_NEAR(png->rgba[at + 1], 0.47 * shade * 255, 2);
    EXPECT_NEAR(png->rgba[at + 2], 0.5 * shade * 255, 2);
}

TEST(RenderProbe, LoadsAMapFromTheGameFolder) {
    const auto pk3 = game_pk3("pak6-patch088.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak6-patch088.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    // The doubled braces are fmt's escape for the single ones of the JSON; only the lone pairs are
    // filled in.
    const ProbeRun run =
        run_probe(folder, fmt::format(R"({{"game": "{}", "map": "aggressor"}})", (folder / "game").string()));
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines[0], "mesh 9789 vertices, 3 lightmap pages");

    // The same folder with an unknown map name, so the name alone must make the run fail.
    const ProbeRun missing =
        run_probe(folder, fmt::format(R"({{"game": "{}", "map": "nosuchmap"}})", (folder / "game").string()));
    EXPECT_NE(missing.status, 0);
}

// A solid PNG of w x h at game path `name` under folder/game/baseq3.
void write_png(const TempFolder& folder, const std::string& name, int w, int h, std::array<std::uint8_t, 4> rgba) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    const std::filesystem::path path = folder / "game" / "baseq3" / name;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_NE(stbi_write_png(path.string().c_str(), w, h, 4, pixels.data(), w * 4), 0);
}

TEST(RenderProbe, DrawsSkyShadowsLinesAndThePostPass) {
    TempFolder folder;
    const std::array<std::string, 6> names{"sky_rt.png", "sky_bk.png", "sky_lf.png",
                                           "sky_ft.png", "sky_up.png", "sky_dn.png"};
    // Only the first face is red and the other five are blue, so a red pixel in a view along +x
    // shows that the first name in the list landed on the +x face.
    write_png(folder, names[0], 4, 4, {200, 0, 0, 255});
    for (std::size_t i = 1; i < 6; ++i) write_png(folder, names[i], 4, 4, {0, 0, 200, 255});
    write_png(folder, "shadow.png", 2, 2, {255, 255, 255, 255});
    const std::string game = (folder / "game").string();
    // Looking along +x (clip x = -y, clip y = z, depth from x): the +x face.
    const std::string view = "[0, 0, 0.0001, 0, -0.03, 0, 0, 0, 0, 0.04, 0, 0, 0, 0, 0.5, 1]";
    const std::string scene = fmt::format(
        R"({{"game": "{}", "view_proj": {}, "sky": ["sky_rt.png", "sky_bk.png", "sky_lf.png", "sky_ft.png",
        "sky_up.png", "sky_dn.png"], "sky_tint": [0.5, 1, 1],
        "shadows": {{"image": "shadow.png", "vertices": [[0, -4, -4, 0, 0, 1], [0, 4, -4, 1, 0, 1], [0, 4, 4, 1, 1, 1]]}},
        "lines": [[0, 1, 0, 1, 0, -40, 10, 0, 40, 10]], "line_width": 3}})",
        game, view);
    // The scene names no size, and the pixel arithmetic below counts on a default capture of 64 by
    // 48.
    const ProbeRun run = run_probe(folder, scene);
    ASSERT_EQ(run.status, 0);
    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    const auto pixel = [&](std::size_t x, std::size_t y) {
        const std::size_t at = (y * 64 + x) * 4;
        return std::array<int, 3>{png->rgba[at], png->rgba[at + 1], png->rgba[at + 2]};
    };
    // Red 200 halved by the sky tint is 100. The pixel is clear of both the shadow triangle and
    // the line.
    EXPECT_EQ(pixel(5, 40), (std::array<int, 3>{100, 0, 0})) << "the +x face at half red";
    // The sky writes no depth, so the shadow lies over it: black.
    EXPECT_EQ(pixel(30, 26), (std::array<int, 3>{0, 0, 0}));
    // z = 10 is clip y 0.4: row 14 of 48.
    EXPECT_EQ(pixel(5, 14), (std::array<int, 3>{0, 255, 0})) << "the line";

    const ProbeRun posted = run_probe(folder, R"({"size": [64, 1080], "post": true})");
    ASSERT_EQ(posted.status, 0);
    const Result<DecodedImage> glow = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(glow);
    EXPECT_NEAR(glow->rgba[0], 9, 1) << "the first band is lifted";
    // A row is 64 pixels of 4 bytes, so this index is the red of the first pixel in row 3, while
    // index 0 above is in row 0.
    EXPECT_EQ(glow->rgba[3 * 64 * 4], 0) << "the second is not";

    // Replaces the last face with one of 4 by 8 and runs the unchanged scene again, so the face
    // size is the only difference from the run that passed. This has to come after that run, as it
    // overwrites the file.
    write_png(folder, names[5], 4, 8, {0, 0, 200, 255});
    const ProbeRun refused = run_probe(folder, scene);
    EXPECT_NE(refused.status, 0) << "faces of two sizes";
}

// Rects, clips and text positions are in points, and ppp 1.5 turns them into pixels. The second
// clip goes from 20.2 and 30.5 points to 30.3 and 45.75 pixels, rounded to 30 and 46 with the end
// left out; its lower edge at 20 points is row 30, also left out.
TEST(RenderProbe, DrawsUiRectsAndTextOverTheScene) {
    TempFolder folder;
    const ProbeRun run = run_probe(folder, R"({"size": [64, 48], "clear": [0, 0, 1, 1], "ui": {"ppp": 1.5,
        "rects": [{"rect": [2, 2, 12, 12], "colour": [1, 0, 0, 0.5], "clip": [0, 0, 100, 100]},
                  {"rect": [0, 0, 40, 40], "colour": [0, 1, 0, 1], "clip": [20.2, 0, 30.5, 20]}],
        "text": [{"at": [0, 14], "text": "100% %s"}]}})");
    ASSERT_EQ(run.status, 0);
    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    const auto pixel = [&](std::size_t x, std::size_t y) {
        const std::size_t at = (y * 64 + x) * 4;
        return std::array<int, 3>{png->rgba[at], png->rgba[at + 1], png->rgba[at + 2]};
    };
    const auto near = [](std::array<int, 3> actual, std::array<int, 3> expected) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::abs(actual[i] - expected[i]) > 2) return false;
        }
        return true;
    };
    EXPECT_TRUE(near(pixel(10, 10), {128, 0, 128}));  // half red over blue
    // The green rect only inside the scissor 30..45 x 0..29 (points times 1.5, rounded).
    EXPECT_TRUE(near(pixel(30, 10), {0, 255, 0}));
    EXPECT_TRUE(near(pixel(45, 29), {0, 255, 0}));
    EXPECT_TRUE(near(pixel(29, 10), {0, 0, 255}));
    EXPECT_TRUE(near(pixel(46, 10), {0, 0, 255}));
    EXPECT_TRUE(near(pixel(35, 30), {0, 0, 255}));
    // The text's glyphs: white pixels below the rects.
    int white = 0;
    // The text starts at 14 points, which is row 21. Red above 200 finds the glyphs alone: the
    // blue clear and the green rect have no red, and the half red rect reaches only 128.
    for (std::size_t y = 21; y < 48; ++y) {
        for (std::size_t x = 0; x < 64; ++x) white += pixel(x, y)[0] > 200 ? 1 : 0;
    }
    EXPECT_GT(white, 20);
}

// With this view the player at y = 10 stands left of the middle, at clip x -0.28, and the gauntlet
// at y = -20 right of it, at 0.56. The clear is white, so whatever is not nearly white was drawn.
TEST(RenderProbe, DrawsAPlayerAndAWeaponWithTheirOutline) {
    const auto pk3 = game_pk3("pak0.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    // Looking along +x from the -x side, +y on the left: clip x = -0.028 y,
    // clip y = 0.028 z (a mirrored view would turn every winding round).
    auto scene = [&](float outline_width, const char* player) {
        return fmt::format(
            R"({{"size": [96, 96], "game": "{}", "clear": [1, 1, 1, 1],
            "view_proj": [0, 0, 0.0001, 0, -0.028, 0, 0, 0, 0, 0.028, 0, 0, 0, -0.1, 0.5, 1],
            "models": [{{"player": "{}", "origin": [0, 10, 0], "legs": [171, 171, 0], "torso": [151, 151, 0],
                         "legs_yaw": 180, "torso_yaw": 180, "head_yaw": 180, "outline": true}},
                       {{"weapon": "models/weapons2/gauntlet", "origin": [0, -20, 0], "legs_yaw": 90, "spin": 0.5,
                         "outline": true}}],
            "outline_width": {}}})",
            (folder / "game").string(), player, outline_width);
    };
    struct Counts {
        int drawn = 0, black = 0;
    };
    // The lambda returns a value, so gtest's ASSERT macros cannot be used in it. EXPECT records
    // the failure, and the early return keeps a missing capture from being dereferenced.
    auto count = [&](float outline_width) {
        Counts counts;
        EXPECT_EQ(run_probe(folder, scene(outline_width, "models/players/sarge")).status, 0);
        const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
        EXPECT_TRUE(png);
        if (!png) return counts;
        for (std::size_t at = 0; at < png->rgba.size(); at += 4) {
            const int r = png->rgba[at], g = png->rgba[at + 1], b = png->rgba[at + 2];
            if (r < 250 || g < 250 || b < 250) ++counts.drawn;
            if (r < 4 && g < 4 && b < 4) ++counts.black;
        }
        return counts;
    };
    // The run with width 0 is the baseline: the same models in the same poses, so the differences
    // below come from the outline.
    const Counts plain = count(0);
    const Counts outlined = count(1);
    EXPECT_GT(plain.drawn, 400) << "the player and the gauntlet";
    EXPECT_GT(outlined.drawn, plain.drawn + 100) << "a rim round both";
    // The rim stays behind the models (and shows at their inner edges): the
    // models themselves are not blacked out.
    EXPECT_LT(outlined.black - plain.black, plain.drawn / 3) << plain.drawn;

    EXPECT_NE(run_probe(folder, scene(1, "models/players/nobody")).status, 0);
}

// The view is that of the outline test, but the models are asked for by the short names of the
// client_player and client_weapon keys instead of by model paths.
TEST(RenderProbe, DrawsSargeAndTheLightningGunThroughTheClientsLoaders) {
    const auto pk3 = game_pk3("pak0.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    auto scene = [&](const char* player) {
        return fmt::format(
            R"({{"size": [96, 96], "game": "{}", "clear": [1, 1, 1, 1],
            "view_proj": [0, 0, 0.0001, 0, -0.028, 0, 0, 0, 0, 0.028, 0, 0, 0, -0.1, 0.5, 1],
            "models": [{{"client_player": "{}", "origin": [0, 10, -10], "legs": [171, 171, 0], "torso": [151, 151, 0],
                         "legs_yaw": 180, "torso_yaw": 180, "head_yaw": 180}},
                       {{"client_weapon": "lightning", "origin": [0, -20, 0], "legs_yaw": 90}}]}})",
            (folder / "game").string(), player);
    };
    const ProbeRun run = run_probe(folder, scene("sarge"));
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(run.lines.empty());
    // The line is matched only up to the first digits of the number in brackets, so the rest of it
    // may change.
    EXPECT_TRUE(run.lines[0].starts_with("player model sarge loaded (53.99")) << run.lines[0];
    const Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(png);
    int drawn = 0;
    for (std::size_t at = 0; at < png->rgba.size(); at += 4) {
        if (png->rgba[at] < 250 || png->rgba[at + 1] < 250 || png->rgba[at + 2] < 250) ++drawn;
    }
    EXPECT_GT(drawn, 400) << "sarge and the gun";

    // The run above passed with the same scene, so the unknown player alone must cause this
    // failure.
    const ProbeRun missing = run_probe(folder, scene("keel"));
    EXPECT_NE(missing.status, 0);
}

// A camera at (90, 50, 20) looking at (0, 0, 2), 42 degrees wide, depth 4 to 512.
constexpr const char* preview_camera =
    "[-1.265143, -0.392188, -0.867876, -0.861096, 2.277258, -0.217882, -0.482154, -0.478387, 0.0, 2.566166, "
    "-0.173575, -0.172219, 0.0, -5.132331, 101.656571, 104.86238]";

TEST(RenderProbe, ShowsSargesPreviewThroughTheUiOneFrameLateAndUnflipped) {
    const auto pk3 = game_pk3("pak0.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    auto scene = [&](int frames) {
        return fmt::format(
            R"({{"size": [256, 256], "game": "{}", "clear": [0, 0, 1, 1], "frames": {},
            "ui": {{"preview_at": [0, 0, 256, 256]}},
            "preview": {{"view_proj": {}, "models": [{{"player": "models/players/sarge", "legs": [171, 171, 0],
                                                      "torso": [151, 151, 0]}}]}}}})",
            (folder / "game").string(), frames, preview_camera);
    };
    // Two frames, because the UI of a frame shows the preview drawn in the frame before it. The
    // probe leaves that preview beside the capture as out-preview.png.
    ASSERT_EQ(run_probe(folder, scene(2)).status, 0);
    const Result<DecodedImage> preview = decode_image(read_bytes(folder / "out-preview.png"));
    const Result<DecodedImage> shown = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(preview);
    ASSERT_TRUE(shown);
    ASSERT_EQ(preview->width, 256u);
    ASSERT_EQ(preview->height, 256u);

    // The menu's grey round a figure standing upright in the middle.
    int drawn = 0;
    int top = 256, bottom = -1;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * 256 + x) * 4;
            // The background is grey 18 in each channel. The three differences are summed and up
            // to 3 is allowed for rounding; anything beyond counts as part of the figure.
            if (std::abs(preview->rgba[at] - 18) + std::abs(preview->rgba[at + 1] - 18) +
                    std::abs(preview->rgba[at + 2] - 18) <= 3) {
                continue;
            }
            ++drawn;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(preview->rgba[3], 255);
    EXPECT_GT(drawn, 5000);
    EXPECT_GT(bottom - top, 150) << "a whole figure, " << top << " to " << bottom;

    // Pixel for pixel the preview, texel centres on pixel centres.
    int off = 0;
    // The UI rect covers the whole 256 by 256 capture, so both images can be compared byte by
    // byte. A flipped or shifted preview would put the figure's pixels against the grey and fail.
    for (std::size_t i = 0; i < shown->rgba.size(); ++i) off += std::abs(shown->rgba[i] - preview->rgba[i]) > 2 ? 1 : 0;
    EXPECT_EQ(off, 0);

    // The first frame's UI comes before any preview was drawn.
    ASSERT_EQ(run_probe(folder, scene(1)).status, 0);
    const Result<DecodedImage> first = decode_image(read_bytes(folder / "out.png"));
    ASSERT_TRUE(first);
    EXPECT_EQ((std::array<int, 3>{first->rgba[0], first->rgba[1], first->rgba[2]}), (std::array<int, 3>{0, 0, 255}));
    // Row 128 and byte 512 of that row, which is column 128: the middle of the picture, where the
    // figure would stand. Together with the corner it shows the bare blue clear.
    EXPECT_EQ((std::array<int, 3>{first->rgba[128 * 256 * 4 + 512], first->rgba[128 * 256 * 4 + 513],
                                  first->rgba[128 * 256 * 4 + 514]}),
              (std::array<int, 3>{0, 0, 255}));

    EXPECT_NE(run_probe(folder, R"({"preview": {"models": [{"player": "models/players/sarge"}]}})").status, 0)
        << "models need the game folder";
}

// Pixels of two captures of one size that differ, counted in the left and
// the right half.
std::pair<int, int> differing_halves(const DecodedImage& a, const DecodedImage& b) {
    int left = 0, right = 0;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * a.width + x) * 4;
            int d = 0;
            for (std::size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int{a.rgba[at + c]} - int{b.rgba[at + c]}));
            if (d > 24) ++(x < a.width / 2 ? left : right);
        }
    }
    return {left, right};
}

TEST(RenderProbe, FirstPersonGunStandsOnTheSideOfCgGuny) {
    const auto pk3 = game_pk3("pak0.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    // The frame holds no players, so between captures only the gun can change the picture. A
    // failed decode comes back as an empty image, which the size checks below catch before any
    // pixels are compared.
    auto capture = [&](float guny, int drawgun) {
        const std::string scene = fmt::format(
            R"({{"size": [160, 120], "game": "{}", "clear": [0.3, 0.35, 0.4, 1],
            "client_scene": {{"models": ["sarge"], "frames": [{{"ms": 0, "players": []}}],
              "gun": {{"eye": [0, 0, 26], "cg_guny": {}, "cg_drawgun": {}}},
              "camera": {{"eye": [0, 0, 26], "fov": 90}}}}}})",
            (folder / "game").string(), guny, drawgun);
        const ProbeRun run = run_probe(folder, scene);
        EXPECT_EQ(run.status, 0);
        Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
        EXPECT_TRUE(png);
        return png.value_or(DecodedImage{});
    };
    // With cg_drawgun 0 this is the empty scene that both gun captures are compared with.
    const DecodedImage off = capture(12, 0);
    const DecodedImage right = capture(12, 1);
    const DecodedImage left = capture(-12, 1);
    ASSERT_FALSE(off.rgba.empty());
    ASSERT_EQ(right.rgba.size(), off.rgba.size());
    ASSERT_EQ(left.rgba.size(), off.rgba.size());
    const auto [right_l, right_r] = differing_halves(right, off);
    const auto [left_l, left_r] = differing_halves(left, off);
    EXPECT_GT(right_r, 200);
    // The other half may hold less than a tenth of the change: with 500 changed pixels on the
    // right, fewer than 50 may lie on the left.
    EXPECT_LT(right_l, right_r / 10);
    EXPECT_GT(left_l, 200);
    EXPECT_LT(left_r, left_l / 10);
}

TEST(RenderProbe, ClientScenePlayersReportTheirAnimations) {
    const auto pk3 = game_pk3("pak0.pk3");
    if (!pk3) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder folder;
    make_classic_folder(folder / "game", {*pk3});
    // Two frames 16 ms apart give each client its own course: client 1 keeps moving forward,
    // client 2 goes from the air to the ground, and client 3 is alive and then dead.
    const std::string scene = fmt::format(
        R"({{"size": [64, 48], "game": "{}",
        "client_scene": {{"models": ["sarge"], "frames": [
          {{"ms": 0, "players": [{{"client": 1, "forward": 1}}, {{"client": 2, "on_ground": false}}, {{"client": 3}}]}},
          {{"ms": 16, "players": [{{"client": 1, "forward": 1}}, {{"client": 2}}, {{"client": 3, "dead": true}}]}}]}}}})",
        (folder / "game").string());
    const ProbeRun run = run_probe(folder, scene);
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> poses;
    for (const std::string& line : run.lines) {
        // Asking for " legs " as well keeps out the loader's line, which also begins with "player
        // ".
        if (line.starts_with("player ") && line.find(" legs ") != std::string::npos) poses.push_back(line);
        if (line.starts_with("body ")) poses.push_back(line);
    }
    // Comparing whole vectors checks the order and the number too: one line for each client, with
    // the dead one listed as a body and not as a player.
    EXPECT_EQ(poses, (std::vector<std::string>{"player 1 legs 15 torso 11", "player 2 legs 19 torso 11", "body 3"}));
}

// Without player models a player is a brown box; its shadow on the square's
// floor (cg_shadowscale 2: 96 wide around the 30-wide box) shows as a dark
// rim on every side of the box's foot.
TEST(RenderProbe, ClientSceneBoxesCastTheirShadowOnTheFloor) {
    TempFolder folder;
    // Writing this image also creates the game folder. The map and the boxes need no game data, so
    // this test does not skip.
    write_png(folder, "shadow.png", 8, 8, {0, 0, 0, 255});
    // The scene's own list of shadow vertices is empty, so any shadow in the picture comes from
    // the client scene. The alpha is the only thing that differs between the two captures.
    auto capture = [&](float alpha) {
        const std::string scene = fmt::format(
            R"({{"size": [160, 120], "frames": 2, "game": "{}", "map": "square",
            "shadows": {{"image": "shadow.png", "vertices": []}},
            "client_scene": {{"models": [], "frames": [{{"ms": 0, "players": [{{"client": 1, "position": [0, 0, 24]}}]}}],
              "shadows": {{"cg_shadowalpha": {}, "cg_shadowscale": 2}},
              "camera": {{"eye": [0, 0, 200], "pitch": 89.9, "fov": 60}}}}}})",
            (folder / "game").string(), alpha);
        const ProbeRun run = run_probe(folder, scene);
        EXPECT_EQ(run.status, 0);
        Result<DecodedImage> png = decode_image(read_bytes(folder / "out.png"));
        EXPECT_TRUE(png);
        return png.value_or(DecodedImage{});
    };
    const DecodedImage lit = capture(0);
    const DecodedImage shaded = capture(1);
    // A failed capture is an empty image; stopping here keeps the pixel reads below within the
    // data.
    ASSERT_EQ(lit.rgba.size(), 160u * 120u * 4u);
    ASSERT_EQ(shaded.rgba.size(), lit.rgba.size());
    const auto pixel = [](const DecodedImage& image, std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
        return std::array<int, 3>{image.rgba[at], image.rgba[at + 1], image.rgba[at + 2]};
    };
    // The middle is the box's top: brown, the same in both.
    const std::array<int, 3> box = pixel(shaded, 80, 60);
    EXPECT_GT(box[0], box[1] + 15);
    EXPECT_GT(box[1], box[2] + 5);
    // The shadow must lie on the floor under the box and leave its top untouched.
    EXPECT_EQ(box, pixel(lit, 80, 60));
    // 200 above the floor at a 60-degree field: 160 pixels cover about 231
    // units; the box's top (144 away) reaches 15 pixels from the middle,
    // the shadow 33 pixels on the floor, and 50 pixels out is bare floor.
    int darker = 0;
    // Each sample is 24 pixels from the middle, between the 15 of the box's top and the 33 of the
    // shadow's edge, one on each side. The edge comes from half the shadow's width, 48 units, at
    // 160 / 231 pixels a unit. Every channel must drop by more than 20, so a mere change of tint
    // does not count.
    for (const auto& [x, y] : {std::pair{80u, 36u}, std::pair{80u, 84u}, std::pair{56u, 60u}, std::pair{104u, 60u}}) {
        const std::array<int, 3> s = pixel(shaded, x, y);
        const std::array<int, 3> l = pixel(lit, x, y);
        if (s[0] + 20 < l[0] && s[1] + 20 < l[1] && s[2] + 20 < l[2]) ++darker;
    }
    EXPECT_EQ(darker, 4) << "the rim is dark on all four sides";
    // These two points are 50 pixels up and 60 to the left of the middle, beyond the shadow's
    // edge, so the floor there must match exactly.
    EXPECT_EQ(pixel(shaded, 80, 10), pixel(lit, 80, 10));
    EXPECT_EQ(pixel(shaded, 20, 60), pixel(lit, 20, 60));
}

}  // namespace
}  // namespace varlo::testing
