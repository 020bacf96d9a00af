// Player parts through a reader of the tests' own: the failure texts, how
// skins assign textures, the texture cache shared by the parts, the format
// fallback and the flash-texture rule; and one model read through real game
// files, where a skin may name a path that leaves the game's tree.

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <map>
#include <string>
#include <vector>

#include "common/game_files.hpp"
#include "common/text.hpp"
#include "model/player_part.hpp"
#include "tests/support/md3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::Md3Spec;
using testing::Md3SurfaceSpec;
using Bytes = std::vector<std::uint8_t>;

// Game files in memory, looked up ignoring case, remembering every path
// asked for.
struct FakeGameFiles {
    // Keys are lower-cased by `add`, and the reader lower-cases what it looks up. An entry put in
    // directly with a capital letter would never be found.
    std::map<std::string, Bytes> files;
    // Paths are kept in the spelling they were asked in, hits and misses alike. The tests read
    // both the order of attempts and the case from here.
    std::vector<std::string> asked;

    // Adding a path that differs only in case from an earlier one replaces the earlier bytes.
    void add(const std::string& path, Bytes bytes) { files[ascii_lower(path)] = std::move(bytes); }
    void add(const std::string& path, std::string_view text) { add(path, Bytes(text.begin(), text.end())); }

    // The returned function holds a pointer to this object, so the object must stay where it is
    // and outlive every context or call that uses the reader.
    GameFileReader reader() {
        return [this](std::string_view path) -> std::optional<Bytes> {
            // The path is recorded before the lookup, so a path that finds nothing still counts as
            // asked.
            asked.emplace_back(path);
            const auto found = files.find(ascii_lower(path));
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
    }
};

// A w x 1 image in the given format, each pixel (shade, 0, 0, 255).
Bytes image_file(const char* format, int width, std::uint8_t shade) {
    // The shade goes into the red channel, which lets a test recognise an image by `rgba[0]`,
    // while the width tells apart images of different files.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width; ++i) pixels.insert(pixels.end(), {shade, 0, 0, 255});
    Bytes out;
    // The image writer takes a plain function pointer, so the lambda captures nothing and receives
    // `out` through the context argument. It appends because the writer may hand over the file in
    // several pieces.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<Bytes*>(context);
        const auto* from = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), from, from + size);
    };
    const std::string kind = format;
    // PNG alone needs the length of a row in bytes, 4 per pixel. A format name that matches none
    // of the three leaves the result empty.
    if (kind == "png") stbi_write_png_to_func(sink, &out, width, 1, 4, pixels.data(), width * 4);
    if (kind == "tga") stbi_write_tga_to_func(sink, &out, width, 1, 4, pixels.data());
    // JPEG is lossy even at quality 100 and drops alpha, so the tests that use it compare the
    // width and not the pixels.
    if (kind == "jpg") stbi_write_jpg_to_func(sink, &out, width, 1, 4, pixels.data(), 100);
    return out;
}

// One triangle with a texture coordinate for each of its three corners. The name is what varies,
// since skins find surfaces by name.
Md3SurfaceSpec surface_named(std::string name) {
    Md3SurfaceSpec surface;
    surface.name = std::move(name);
    surface.triangles = {{0, 1, 2}};
    surface.tex_coords = {{0, 0}, {1, 0}, {0, 1}};
    return surface;
}

// Surfaces keep the order of the names, so entry i of a loaded part's `surface_textures` belongs
// to name i. The list is taken by value so that its strings can be moved out.
Bytes model_of(std::vector<std::string> surfaces) {
    Md3Spec spec;
    for (std::string& name : surfaces) spec.surfaces.push_back(surface_named(std::move(name)));
    return write_md3(spec);
}

// The context's reader points into `files`, which must therefore outlive the context. The skin
// name becomes part of the file asked for: "bright" for the head gives "head_bright.skin".
PartLoadContext context_over(FakeGameFiles& files, std::string skin = "default") {
    PartLoadContext context;
    context.reader = files.reader();
    context.folder = "models/players/keel";
    context.skin = std::move(skin);
    return context;
}

// Part numbers 0, 1 and 2 stand for lower, upper and head. Each block gets one step further than
// the last: no model file, a model that does not parse, then a good model without its skin.
TEST(PlayerPart, FailureTexts) {
    FakeGameFiles files;
    PartLoadContext context = context_over(files, "bright");
    EXPECT_EQ(load_player_part(context, 0).error(), "no lower.md3");

    // The file is written as a valid model and its frame count is then overwritten in the bytes,
    // so the zero count is the fault the parser reports. The loader puts the file's name in front
    // of that text.
    Bytes no_frames = model_of({});
    testing::patch_i32(no_frames, testing::md3_frames_at, 0);
    files.add("models/players/keel/upper.md3", no_frames);
    EXPECT_EQ(load_player_part(context, 1).error(), "upper.md3: md3 has no frames");

    files.add("models/players/keel/head.md3", model_of({"h_head"}));
    EXPECT_EQ(load_player_part(context, 2).error(), "no head_bright.skin");
    // The error gives the bare file name, so the full path is checked through the last request
    // made to the reader.
    EXPECT_EQ(files.asked.back(), "models/players/keel/head_bright.skin");
    // None of the three failures may leave a texture behind in the context, which outlives a
    // single part.
    EXPECT_TRUE(context.textures.empty());
}

TEST(PlayerPart, SkinAssignsTexturesBySurfaceName) {
    FakeGameFiles files;
    // Each surface is one case: a name matched across case, a quoted path after a space, a surface
    // without an entry, a missing texture, and the same missing texture in another spelling.
    files.add("models/players/keel/upper.md3", model_of({"U_TORSO", "u_arm", "u_bare", "u_gone", "u_again"}));
    files.add("models/players/keel/upper_default.skin",
              "U_Torso,models/players/keel/Body.TGA\r\n"
              "u_arm, \"models/players/keel/body.tga\"\r\n"
              "u_gone,models/players/keel/missing.tga\r\n"
              "u_again,models/players/keel/MISSING.tga\r\n"
              "tag_head,\r\n");
    files.add("models/players/keel/body.tga", image_file("tga", 2, 200));
    PartLoadContext context = context_over(files);
    Result<PlayerPart> part = load_player_part(context, 1);
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->model.surfaces.size(), 5u);
    // One texture for both spellings; none for the surface without an entry
    // and for the texture that is nowhere, which is tried once only.
    EXPECT_EQ(part->surface_textures,
              (std::vector<std::optional<std::size_t>>{0, 0, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(context.textures.size(), 1u);
    EXPECT_EQ(context.textures[0].width, 2u);
    EXPECT_EQ(context.textures[0].rgba[0], 200);
    // `texture_parts` runs parallel to `textures`: entry i is the number of the part that made
    // texture i, here the upper part.
    EXPECT_EQ(context.texture_parts, std::vector<std::size_t>{1});
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "models/players/keel/missing.tga"), 2)
        << "the path itself and its .tga form, once each";
    // The second spelling never reaches the reader, because the failed first attempt is already
    // remembered under a key that ignores case.
    EXPECT_EQ(std::count(files.asked.begin(), files.asked.end(), "models/players/keel/MISSING.tga"), 0);
    // The two entries are the body texture and the missing one: a failure takes a cache entry just
    // as a success does.
    EXPECT_EQ(context.texture_cache.size(), 2u);
}

// Reuse of a loaded texture stops at the part. Both skins name the same file, yet each part gets
// an index of its own into the common `textures` list.
TEST(PlayerPart, PartsLoadSharedTexturesEachForItself) {
    FakeGameFiles files;
    files.add("models/players/keel/lower.md3", model_of({"l_legs"}));
    files.add("models/players/keel/upper.md3", model_of({"u_torso"}));
    files.add("models/players/keel/lower_default.skin", "l_legs,models/players/keel/body.png\n");
    files.add("models/players/keel/upper_default.skin", "u_torso,models/players/keel/BODY.png\n");
    files.add("models/players/keel/body.png", image_file("png", 3, 9));
    PartLoadContext context = context_over(files);
    Result<PlayerPart> lower = load_player_part(context, 0);
    Result<PlayerPart> upper = load_player_part(context, 1);
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(lower->surface_textures[0], 0u);
    // The upper part's index is 1 and not 0: indices count through the context's whole list and do
    // not start again with each part.
    EXPECT_EQ(upper->surface_textures[0], 1u);
    EXPECT_EQ(context.textures.size(), 2u);
    // The order follows the order of the loads, lower first, so each texture can be traced back to
    // its part.
    EXPECT_EQ(context.texture_parts, (std::vector<std::size_t>{0, 1}));
}

TEST(PlayerPart, TextureFallbackOrder) {
    struct FallbackCase {
        const char* what;
        // The path as a skin would name it; the attempts that follow are built from its stem.
        std::string path;
        std::map<std::string, Bytes> present;
        // The whole list of requests in order, so one extra attempt after a hit fails the case as
        // much as a missing one.
        std::vector<std::string> asked;
        std::optional<std::uint32_t> width;  // of the image that wins
    };
    const std::string keel = "models/players/keel/";
    // The path is tried as given, then its stem with .tga, .png and .jpg. For "body.tga" the first
    // two attempts are the same string, which is asked for twice. Every image within a case has
    // its own width, so the width shows which file won.
    const std::vector<FallbackCase> cases{
        {"tga named, only a jpeg", keel + "body.tga", {{keel + "body.jpg", image_file("jpg", 4, 128)}},
         {keel + "body.tga", keel + "body.tga", keel + "body.png", keel + "body.jpg"}, 4},
        {"no extension", keel + "body", {},
         {keel + "body", keel + "body.tga", keel + "body.png", keel + "body.jpg"}, std::nullopt},
        {"the path itself first", keel + "body.png", {{keel + "body.png", image_file("png", 5, 1)},
                                                      {keel + "body.tga", image_file("tga", 6, 1)}},
         {keel + "body.png"}, 5},
        {"a file that does not decode is passed over", keel + "body.tga",
         {{keel + "body.tga", Bytes{'n', 'o', 't'}}, {keel + "body.png", image_file("png", 7, 1)}},
         {keel + "body.tga", keel + "body.tga", keel + "body.png"}, 7},
        {"the format comes from the content", keel + "body.tga", {{keel + "body.tga", image_file("jpg", 8, 1)}},
         {keel + "body.tga"}, 8},
        {"stem ends at the last dot", keel + "body.v2.tga", {{keel + "body.v2.jpg", image_file("jpg", 9, 1)}},
         {keel + "body.v2.tga", keel + "body.v2.tga", keel + "body.v2.png", keel + "body.v2.jpg"}, 9},
    };
    for (const FallbackCase& c : cases) {
        // Files and allowance are made anew for each case, so neither requests nor spent budget
        // carry over to the next.
        FakeGameFiles files;
        for (const auto& [path, bytes] : c.present) files.add(path, bytes);
        TextureAllowance allowance;
        const std::optional<SkinImage> image = load_texture_with_fallback(c.path, files.reader(), allowance);
        // A missing file or one that is no image at all is not a refusal: the loader moves on to
        // the next attempt and leaves no text.
        EXPECT_EQ(allowance.refusals, std::vector<std::string>{}) << c.what;
        EXPECT_EQ(files.asked, c.asked) << c.what;
        // Reducing the image to an optional width lets "nothing found" be compared in the same way
        // as a find.
        EXPECT_EQ(image ? std::optional<std::uint32_t>(image->width) : std::nullopt, c.width) << c.what;
    }
}

// A run-length TGA of one colour, side x side pixels: about 5 bytes per 128
// pixels on disk, 4 bytes a pixel once decoded.
Bytes solid_tga(std::uint16_t side) {
    // These twelve bytes come before the width and height. The pixels follow the header as
    // run-length packets.
    Bytes out{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Width and height are written low byte first, so 2048 becomes 0x00, 0x08.
    for (std::uint16_t size : {side, side}) out.insert(out.end(), {static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8)});
    out.insert(out.end(), {32, 0x28});
    // The division drops any remainder, so the side squared must be a multiple of 128 or the
    // pixels would fall short. For 2048 this gives 32768 packets, 163840 bytes in all, which
    // decode to 16777216 bytes.
    for (std::size_t packets = std::size_t{side} * side / 128; packets > 0; --packets) {
        out.insert(out.end(), {0xFF, 10, 20, 30, 255});
    }
    return out;
}

// A skin costs what its file holds and what its model may spend: a header
// claiming more than a skin's side cap is refused unread, and a model whose
// textures together pass the budget keeps those that came first.
TEST(PlayerPart, SkinsAreCappedPerSideAndByTheModelsBudget) {
    const std::string keel = "models/players/keel/";
    FakeGameFiles files;
    Bytes claiming_8192 = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 32, 0x28};
    // The padding is far too little for 8192 x 8192 pixels. The refusal must still be about the
    // size, which shows that the side check comes before any look at the pixel data.
    claiming_8192.resize(1024, 0);
    files.add(keel + "huge.tga", claiming_8192);
    // This image holds all its 2176 x 2176 pixels, so the side cap is the one reason to refuse it.
    files.add(keel + "wide.tga", solid_tga(2048 + 128));
    for (int i = 0; i < 5; ++i) files.add(fmt::format("{}big{}.tga", keel, i), solid_tga(2048));
    files.add(keel + "small.tga", image_file("tga", 4, 1));

    TextureAllowance allowance;
    EXPECT_FALSE(load_texture_with_fallback(keel + "huge.tga", files.reader(), allowance));
    EXPECT_FALSE(load_texture_with_fallback(keel + "wide.tga", files.reader(), allowance));
    // Refused images cost nothing: the budget is still whole after both.
    EXPECT_EQ(allowance.bytes_left, model_texture_budget);
    // The same allowance goes through every call and shrinks by the decoded size: 2048 x 2048 x 4
    // is 16777216 bytes, and four of those are exactly 67108864.
    for (int i = 0; i < 4; ++i) {
        const std::optional<SkinImage> image = load_texture_with_fallback(fmt::format("{}big{}.tga", keel, i), files.reader(), allowance);
        ASSERT_TRUE(image) << i;
        EXPECT_EQ(image->width, 2048u);
    }
    // An image that uses up the last byte is still accepted; the limit is passed only by going
    // beyond it.
    EXPECT_EQ(allowance.bytes_left, 0u);
    EXPECT_FALSE(load_texture_with_fallback(keel + "big4.tga", files.reader(), allowance));
    // Even 4 x 1 pixels, 16 bytes, are refused once nothing is left.
    EXPECT_FALSE(load_texture_with_fallback(keel + "small.tga", files.reader(), allowance));
    // Refusals are kept in the order they happened, one for each refused file, with the path in
    // front of the reason.
    EXPECT_EQ(allowance.refusals,
              (std::vector<std::string>{
                  keel + "huge.tga: image is 8192x8192, too big (at most 2048 pixels a side)",
                  keel + "wide.tga: image is 2176x2176, too big (at most 2048 pixels a side)",
                  keel + "big4.tga: past the model's texture budget (67108864 bytes)",
                  keel + "small.tga: past the model's texture budget (67108864 bytes)",
              }));
}

// A 1 KB TGA claiming 2048 squared (within the side cap) as a part's skin:
// no texture is made, and the part loads with that surface untextured.
TEST(PlayerPart, ASkinClaimingMoreThanItsFileHoldsMakesNoTexture) {
    FakeGameFiles files;
    files.add("models/players/keel/head.md3", model_of({"h_head"}));
    files.add("models/players/keel/head_default.skin", "h_head,models/players/keel/head.tga\n");
    Bytes claiming = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x08, 32, 0x28};
    // The 18 header bytes are followed by 1000 bytes of pixels, where 2048 x 2048 at 4 bytes each
    // would need 16777216.
    claiming.resize(1018, 0);
    files.add("models/players/keel/head.tga", claiming);
    PartLoadContext context = context_over(files);
    Result<PlayerPart> head = load_player_part(context, 2);
    ASSERT_TRUE(head) << head.error();
    EXPECT_EQ(head->surface_textures, (std::vector<std::optional<std::size_t>>{std::nullopt}));
    EXPECT_TRUE(context.textures.empty());
    // A readable header with too little data behind it does leave a refusal, unlike the bytes in
    // the fallback test that are no image at all.
    EXPECT_EQ(context.allowance.refusals, std::vector<std::string>{"models/players/keel/head.tga: image data too short"});
}

TEST(PlayerPart, FlashTextureBelongsToTheFlashAlone) {
    // The model inside each part stays empty, so `surface_textures` is all the rule has to go by.
    auto part_with = [](std::vector<std::optional<std::size_t>> textures) {
        PlayerPart part;
        part.surface_textures = std::move(textures);
        return part;
    };
    // Texture 2 is used by parts 1 and 2, while texture 3 is used by part 2 alone. The null entry
    // stands for a surface without a texture and must match nothing.
    const std::vector<PlayerPart> parts{part_with({0, std::nullopt}), part_with({1, 2}), part_with({2, 3})};
    EXPECT_TRUE(is_flash_texture(parts, 2, 3));
    EXPECT_FALSE(is_flash_texture(parts, 2, 2)) << "the barrel uses it too";
    EXPECT_FALSE(is_flash_texture(parts, 2, 0)) << "the weapon's own texture";
    EXPECT_FALSE(is_flash_texture(parts, 2, 7)) << "a texture nobody uses";
    EXPECT_FALSE(is_flash_texture(parts, std::nullopt, 3)) << "no flash part";
    // With part 1 named as the flash, its texture 1 qualifies: the index passed in decides which
    // part is the flash, not its place in the list.
    EXPECT_TRUE(is_flash_texture(parts, 1, 1));
}

TEST(PlayerPart, GameFilesReaderKeepsSkinPathsInsideTheTree) {
    testing::TempFolder temp;
    const std::filesystem::path data = temp / "data";
    const Bytes md3 = model_of({"h_head", "h_visor", "h_face"});
    // The file on disk is HEAD.md3 while the loader asks for head.md3, so the real reader has to
    // ignore case as the one in memory does. The skin's Face.png and the stored face.png repeat
    // this for a texture.
    testing::write_file(data / "models/players/keel/HEAD.md3", std::string_view(reinterpret_cast<const char*>(md3.data()), md3.size()));
    testing::write_file(data / "models/players/keel/head_default.skin",
                        "h_head,models/players/keel/Face.png\n"
                        "h_visor,../secret.png\n"
                        "h_face," + (temp / "secret.png").string() + "\n");
    const Bytes face = image_file("png", 2, 50);
    const Bytes secret = image_file("png", 3, 60);
    testing::write_file(data / "models/players/keel/face.png", std::string_view(reinterpret_cast<const char*>(face.data()), face.size()));
    // The file outside the tree really exists and is a good PNG, so an escaping path would succeed
    // if the reader followed it. Its width of 3 sets it apart from the face's 2.
    testing::write_file(temp / "secret.png", std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));
    // With a copy inside the tree as well, a reader that merely dropped the leading ".." would
    // find this file and fail the test.
    testing::write_file(data / "secret.png", std::string_view(reinterpret_cast<const char*>(secret.data()), secret.size()));

    GameFiles files = build_game_files(data, std::nullopt);
    PartLoadContext context;
    context.reader = game_file_reader(files);
    context.folder = "models/players/keel";
    context.skin = "default";
    Result<PlayerPart> head = load_player_part(context, 2);
    ASSERT_TRUE(head) << head.error();
    // Both the climbing path and the absolute path end as surfaces without a texture, and the part
    // still loads.
    EXPECT_EQ(head->surface_textures, (std::vector<std::optional<std::size_t>>{0, std::nullopt, std::nullopt}));
    ASSERT_EQ(context.textures.size(), 1u);
    EXPECT_EQ(context.textures[0].width, 2u);
    EXPECT_TRUE(context.reader("secret.png").has_value()) << "the same file inside the tree reads";
}

}  // namespace
}  // namespace varlo
