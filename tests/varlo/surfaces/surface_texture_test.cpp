// The floor, wall and sky images: found in a real data folder's textures
// folder and among game files held in memory, with every read counted.

#include "varlo/surfaces/surface_texture.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include "common/game_files.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Encodes small real pictures, offers them to the loaders through a GameFileReader, and checks the
// path chosen, the size, the exact message and the reads made. The encoders may hand over their
// output in several pieces, so append_to adds to the end of the vector and must not replace it.
// The load function returns an image or an error, while the apply functions return an optional and
// add a line for the user to a shared list of messages. Most tests read from MemoryFiles; the
// first goes through a real folder.
void append_to(void* context, void* data, int size) {
    auto* bytes = static_cast<Bytes*>(context);
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
}

// A plain grey picture of that size.
Bytes png_of(int width, int height) {
    // Three bytes a pixel, all 128, with no padding between rows, hence the row length of width *
    // 3 passed to the encoder.
    const Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 128);
    Bytes out;
    stbi_write_png_to_func(append_to, &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

// The same grey picture as a JPEG of quality 90. The tests look only at which file was chosen and
// its size, so the lossy pixels do not matter.
Bytes jpg_of(int width, int height) {
    const Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 128);
    Bytes out;
    stbi_write_jpg_to_func(append_to, &out, width, height, 3, pixels.data(), 90);
    return out;
}

// Copies byte for byte from a range, so zero bytes inside an image do not cut the text short.
std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// Game files in memory that remember every path asked for.
struct MemoryFiles {
    std::map<std::string, Bytes> files;
    std::vector<std::string> asked;

    GameFileReader reader() {
        // The reader holds this object's address, so the MemoryFiles must outlive it and stay in
        // place.
        return [this](std::string_view path) -> std::optional<Bytes> {
            // Noted before the lookup, so paths that do not exist are counted too.
            asked.emplace_back(path);
            auto found = files.find(std::string(path));
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
    }
};

TEST(SurfaceTexture, ThePngWinsOverTheJpgUnlessTheBareNameExists) {
    testing::TempFolder data;
    // The two pictures have different sizes, so the size alone tells which file was decoded.
    testing::write_file(data / "textures" / "floor.jpg", text_of(jpg_of(8, 8)));
    testing::write_file(data / "textures" / "floor.png", text_of(png_of(4, 2)));
    GameFiles files = build_game_files(data.path(), std::nullopt);
    GameFileReader read = game_file_reader(files);
    Result<SurfaceImage> found = load_surface_texture(read, "floor");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->path, "textures/floor.png");
    EXPECT_EQ(found->width, 4u);
    EXPECT_EQ(found->height, 2u);
    // The picture was written with three channels but comes back with four: 4 * 2 * 4 = 32 bytes.
    EXPECT_EQ(found->rgba.size(), 4u * 2u * 4u);

    // Written after the reader was made and still found, so the folder is looked at on each read.
    // The file has no extension, yet it decodes as a JPEG.
    testing::write_file(data / "textures" / "floor", text_of(jpg_of(8, 8)));
    found = load_surface_texture(read, "floor");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->path, "textures/floor");
    EXPECT_EQ(found->width, 8u);
}

TEST(SurfaceTexture, TheEightCandidatesAreTriedInOrder) {
    MemoryFiles files;
    GameFileReader read = files.reader();
    // The blanks around the name are dropped and the backslash becomes a slash, both in the
    // message and in the paths tried.
    Result<SurfaceImage> found = load_surface_texture(read, "  dir\\rock  ");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "no image called dir/rock (a png, tga or jpg in your .varlo/textures folder)");
    EXPECT_EQ(files.asked, (std::vector<std::string>{"textures/dir/rock", "textures/dir/rock.png",
                                                     "textures/dir/rock.tga", "textures/dir/rock.jpg", "dir/rock",
                                                     "dir/rock.png", "dir/rock.tga", "dir/rock.jpg"}));

    files.files["dir/rock.tga"] = png_of(2, 2);  // decoded by content, not by name
    files.asked.clear();
    found = load_surface_texture(read, "dir/rock");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->path, "dir/rock.tga");
    // dir/rock.tga is the seventh candidate, and the search stops there without asking for the
    // jpg.
    EXPECT_EQ(files.asked.size(), 7u);
}

TEST(SurfaceTexture, NamesLeavingTheGameFilesAreRefusedBeforeAnyRead) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The message shows the name with its backslashes already turned into slashes. The check has
    // to see that form as well, or "a\.." would not be split into a parent segment.
    for (const Case& c : {Case{"..\\x", "../x"}, Case{"c:x", "c:x"}, Case{"/etc/passwd", "/etc/passwd"},
                          Case{"a/../b", "a/../b"}, Case{"a\\..", "a/.."}}) {
        MemoryFiles files;
        Result<SurfaceImage> found = load_surface_texture(files.reader(), c.name);
        ASSERT_FALSE(found) << c.name;
        EXPECT_EQ(found.error(), c.shown + " isn't a name inside the game's files");
        EXPECT_TRUE(files.asked.empty()) << c.name;
    }
    // Dots that are not a whole segment are an ordinary name.
    MemoryFiles files;
    EXPECT_FALSE(load_surface_texture(files.reader(), "a..b/..c"));
    // Eight reads show that the name passed the check and failed only because no such file exists.
    EXPECT_EQ(files.asked.size(), 8u);
}

TEST(SurfaceTexture, AFileThatDoesNotDecodeEndsTheSearch) {
    MemoryFiles files;
    files.files["textures/bad.png"] = {'n', 'o', 't'};
    // A good picture waits further down the list of candidates, so a loader that skipped the
    // broken file would succeed here.
    files.files["bad.png"] = png_of(2, 2);
    Result<SurfaceImage> found = load_surface_texture(files.reader(), "bad");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "can't read textures/bad.png as an image");
}

TEST(SurfaceTexture, TwoThousandFortyEightPixelsASideIsTheLimit) {
    MemoryFiles files;
    files.files["textures/big.png"] = png_of(2048, 2048);
    // One pixel too wide but only 16 high, far fewer pixels than the accepted 2048 by 2048, so the
    // limit is on each side and not on the area.
    files.files["textures/wide.png"] = png_of(2049, 16);
    Result<SurfaceImage> big = load_surface_texture(files.reader(), "big");
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(big->width, 2048u);
    Result<SurfaceImage> wide = load_surface_texture(files.reader(), "wide");
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(), "textures/wide.png is 2049x16, too big (at most 2048 pixels a side)");
}

TEST(SurfaceTexture, ApplyingSaysWhatCameOfTheName) {
    MemoryFiles files;
    files.files["textures/floor.png"] = png_of(4, 2);
    Lines messages;
    std::optional<SurfaceImage> floor = apply_surface_texture("r_floortexture", "floor", files.reader(), messages);
    EXPECT_TRUE(floor);
    // The failure is the load error between the cvar's name and the fallback used, added after the
    // first call's line.
    std::optional<SurfaceImage> wall = apply_surface_texture("r_walltexture", "nosuch", files.reader(), messages);
    EXPECT_FALSE(wall);
    EXPECT_EQ(messages, (Lines{"r_floortexture: loaded textures/floor.png (4x2)",
                               "r_walltexture: no image called nosuch (a png, tga or jpg in your .varlo/textures "
                               "folder), using the map's own look"}));
}

TEST(SurfaceTexture, ABlankNameClearsWithoutAMessageOrARead) {
    MemoryFiles files;
    Lines messages;
    // Blanks trim to an empty name, which means that no texture is wanted. That is not an error,
    // so nothing is read or reported.
    EXPECT_FALSE(apply_surface_texture("r_floortexture", "   ", files.reader(), messages));
    EXPECT_FALSE(apply_sky_texture(" \t", files.reader(), messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(files.asked.empty());
}

TEST(SkyTexture, SixFacesOfOneSizeLoadInSuffixOrder) {
    MemoryFiles files;
    // The faces are stored in this order, which makes index 4 below the "up" face.
    for (const char* suffix : {"rt", "bk", "lf", "ft", "up", "dn"}) {
        files.files[std::string("textures/night_") + suffix + ".png"] = png_of(8, 8);
    }
    Lines messages;
    std::optional<SkyImages> sky = apply_sky_texture("night", files.reader(), messages);
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->faces[4].path, "textures/night_up.png");
    // The message gives the sky's base name and one size for all six faces, not a line for each
    // face.
    EXPECT_EQ(messages, Lines{"r_sky: loaded night (8x8)"});
}

TEST(SkyTexture, AFaceOfAnotherSizeIsNamedInTheMessage) {
    MemoryFiles files;
    for (const char* suffix : {"rt", "bk", "lf", "ft", "dn"}) {
        files.files[std::string("textures/night_") + suffix + ".png"] = png_of(512, 512);
    }
    // The first four faces agree at 512x512, so the fifth is the first to differ. The "dn" face
    // exists too but must not be asked for.
    files.files["textures/night_up.png"] = png_of(256, 256);
    Lines messages;
    EXPECT_FALSE(apply_sky_texture("night", files.reader(), messages));
    EXPECT_EQ(messages, Lines{"r_sky: the six sky images must be the same size, but textures/night_up.png is "
                              "256x256 and the first is 512x512, using no sky"});
    // Loading stopped at the odd face.
    EXPECT_EQ(files.asked.back(), "textures/night_up.png");
}

TEST(SkyTexture, TheFirstMissingFaceStopsTheLoading) {
    MemoryFiles files;
    // Only the first face exists, so the second, night_bk, is the one the message must name.
    files.files["textures/night_rt.png"] = png_of(8, 8);
    Lines messages;
    EXPECT_FALSE(apply_sky_texture("night", files.reader(), messages));
    EXPECT_EQ(messages, Lines{"r_sky: no image called night_bk (a png, tga or jpg in your .varlo/textures folder), "
                              "using no sky"});
}

}  // namespace
}  // namespace varlo
