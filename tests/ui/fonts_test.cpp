// The UI fonts: the built-in font first in both families, the player's font
// in front of it with the built-in one as fallback, and the font setting's
// handling of files that are not fonts.

#include <gtest/gtest.h>

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "platform/file_io.hpp"
#include "tests/support/font_fixtures.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/ui/imgui_harness.hpp"
#include "ui/builtin_font.hpp"
#include "ui/fonts.hpp"

namespace varlo::ui {
namespace {

using testing::run_frame;
using varlo::testing::TempFolder;
using varlo::testing::write_file;

// Checks which glyph bitmaps end up in the font atlas once fonts are installed, sizes are set and
// a frame has run. Glyphs are compared by pixels: glyph_bitmap cuts a character out of an atlas
// and reference_glyph rasterises the same character from a given font's bytes in a private atlas,
// so equality tells which font supplied it. Setup comes first (install_fonts or
// update_font_setting, and set_font_sizes), then run_frame, because new settings reach the atlas
// during a frame. Only after it do context.font and ImGui::GetIO().Fonts describe them. Whether a
// frame uploaded an atlas is read from its textures.set under font_atlas_key.
const std::vector<std::string> plex_first{"ibm plex mono", "proggy clean"};

// The glyph's coverage as the atlas holds it (alpha of the RGBA image).
struct GlyphBitmap {
    // In atlas texels. Both stay 0 for a character the font doesn't hold, so a default GlyphBitmap
    // means "no such glyph".
    int width = 0, height = 0;
    // Row by row from the top, width * height bytes without the atlas's row stride, so a glyph
    // packed at different places in two atlases still compares equal.
    std::vector<unsigned char> alpha;
    // Compares the size and each byte of coverage with no tolerance, so both sides have to come
    // from the same rasteriser at the same pixel size.
    bool operator==(const GlyphBitmap&) const = default;
};

// Finds the glyph's rectangle through its texture coordinates, so the atlas must be the one the
// font was built in. The lookup without fallback keeps a missing character from passing as the
// replacement character: it gives the empty bitmap instead.
GlyphBitmap glyph_bitmap(ImFontAtlas& atlas, const ImFont& font, ImWchar c) {
    const ImFontGlyph* glyph = font.FindGlyphNoFallback(c);
    if (glyph == nullptr) return {};
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The pixels belong to the atlas and are not freed here. ImGui builds the atlas at this call
    // if that hasn't happened yet.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    // Texture coordinates are fractions of the atlas size. Scaling back may land just below a
    // whole texel, so 0.5 is added before the cast: 6.9999 becomes 7, where the bare cast would
    // give 6 and shift the cut-out by one.
    const int x0 = static_cast<int>(glyph->U0 * static_cast<float>(width) + 0.5f);
    const int y0 = static_cast<int>(glyph->V0 * static_cast<float>(height) + 0.5f);
    const int x1 = static_cast<int>(glyph->U1 * static_cast<float>(width) + 0.5f);
    const int y1 = static_cast<int>(glyph->V1 * static_cast<float>(height) + 0.5f);
    GlyphBitmap bitmap{x1 - x0, y1 - y0, {}};
    // x1 and y1 lie just past the glyph, so the loops push exactly width * height values.
    for (int y = y0; y < y1; ++y) {
        // Four bytes a texel, alpha last. In an atlas 512 wide, the texel at x = 10, y = 2 has
        // index 2 * 512 + 10 = 1034, and its alpha is byte 1034 * 4 + 3 = 4139.
        for (int x = x0; x < x1; ++x) bitmap.alpha.push_back(pixels[static_cast<std::size_t>(y * width + x) * 4 + 3]);
    }
    return bitmap;
}

// The glyph as a font of those bytes alone draws it at `pixels`.
GlyphBitmap reference_glyph(const std::vector<unsigned char>& bytes, ImWchar c, float pixels = 13.0f) {
    // Lives for this call only. The returned bitmap holds copies of the pixels, so it outlasts the
    // atlas.
    ImFontAtlas atlas;
    // Has to be FreeType and not ImGui's default rasteriser: the two smooth edges differently, and
    // the comparison is exact.
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig config;
    // The bytes stay the caller's. With ImGui's default of true the atlas would free the vector's
    // memory when it is destroyed.
    config.FontDataOwnedByAtlas = false;
    // Kept in a local because ImGui stores the pointer to the ranges without copying them; it has
    // to stay valid until Build has returned.
    const GlyphRanges ranges = font_coverage(bytes);
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                                              pixels, &config, ranges.data());
    // Build fills in the font's glyph table, so the lookup has to come after it.
    EXPECT_TRUE(atlas.Build());
    return glyph_bitmap(atlas, *font, c);
}

// The begin and end come from two separate calls, so builtin_font_bytes has to return the same
// storage each time.
std::vector<unsigned char> plex_bytes() { return {builtin_font_bytes().begin(), builtin_font_bytes().end()}; }

// The file arrives as a string; copying it char by char keeps the byte values, zeros included.
std::vector<unsigned char> file_bytes(const std::filesystem::path& path) {
    const std::string text = read_whole_file(path).value();
    return {text.begin(), text.end()};
}

TEST(Fonts, InstallingWithoutAUserFontTwiceChangesNothingTheSecondTime) {
    UiContext context = UiContext::create();
    // False here says that no user font is in use, not that the call failed: both families are set
    // up all the same.
    EXPECT_FALSE(install_fonts(context, std::nullopt));
    for (const FontFamily family : font_families) EXPECT_EQ(context.fonts().families.at(family), plex_first);
    // The first frame after the install uploads the atlas. The second one below has to upload
    // nothing, which is the cost a needless rebuild would show.
    const UiFrameOutput first = run_frame(context, {}, [] { ImGui::Text("x"); });
    EXPECT_EQ(first.textures.set.count(font_atlas_key), 1u);
    // A copy and not a reference, otherwise the comparison after the second install would compare
    // the definitions with themselves.
    const FontDefinitions installed = context.fonts();
    install_fonts(context, std::nullopt);
    EXPECT_EQ(context.fonts(), installed);
    const UiFrameOutput second = run_frame(context, {}, [] { ImGui::Text("x"); });
    EXPECT_TRUE(second.textures.set.empty());
}

// The characters of a UTF-8 text, for ImGui's 16-bit glyphs.
std::vector<ImWchar> characters(const char* text) {
    std::vector<ImWchar> out;
    // Needs a text that ends in a zero byte, as no end pointer is passed on.
    while (*text != 0) {
        unsigned int c = 0;
        // Returns how many bytes the character took: "Ł" is two bytes and gives 0x141, so the text
        // moves on by 2, while an ASCII letter moves it by 1.
        text += ImTextCharFromUtf8(&c, text, nullptr);
        // A character above U+FFFF would lose its upper bits here, so the texts passed in stay at
        // or below it.
        out.push_back(static_cast<ImWchar>(c));
    }
    return out;
}

// The UVs of every vertex a frame draws.
std::vector<ImVec2> drawn_uvs(const UiFrameOutput& frame) {
    // Kept in drawing order with repeats, since callers only search the list.
    std::vector<ImVec2> uvs;
    for (const UiClippedPrimitive& primitive : frame.primitives) {
        // Primitives that are not meshes have no vertices to collect and are passed over.
        if (const UiMesh* mesh = std::get_if<UiMesh>(&primitive.primitive)) {
            for (const UiVertex& vertex : mesh->vertices) uvs.emplace_back(vertex.u, vertex.v);
        }
    }
    return uvs;
}

TEST(Fonts, EveryGlyphPlexHoldsIsInTheAtlasAndOthersShowADrawnReplacementCharacter) {
    UiContext context = UiContext::create();
    install_fonts(context, std::nullopt);
    // Adds a third font beside the two family ones. At the scale of 2 used below it is built at 36
    // pixels, so the references are made at each font's FontSize and not at a size in points.
    context.set_font_sizes({{FontFamily::monospace, 18.0f}});
    run_frame(context, {}, [] {}, 2.0f);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // Mixes Cyrillic, Latin-1, Latin Extended-A, a box line and a block, so that a range left out
    // of the atlas shows up as a mismatch.
    const char* label = "Дмитрий · Łódź · ğ · İş · Ёжик ─▀";
    for (ImFont* font : {context.font(FontFamily::proportional), context.font(FontFamily::monospace),
                         context.font(FontFamily::monospace, 18.0f)}) {
        ASSERT_NE(font, nullptr);
        const GlyphBitmap replacement = glyph_bitmap(atlas, *font, 0xfffd);
        ASSERT_GT(replacement.width, 0) << "a drawn U+FFFD";
        // ImGui draws this character's glyph for one the font lacks.
        EXPECT_EQ(font->FallbackChar, 0xfffd);
        for (const ImWchar c : characters(label)) {
            // A space has no ink to compare.
            if (c == ' ') continue;
            EXPECT_EQ(glyph_bitmap(atlas, *font, c), reference_glyph(plex_bytes(), c, font->FontSize))
                << std::hex << c << " at " << font->FontSize;
            EXPECT_NE(glyph_bitmap(atlas, *font, c), replacement) << std::hex << c;
        }
        // The lookup without fallback reports a missing character as null, while FindGlyph on the
        // next line hands back the fallback glyph. Together they show that the character is absent
        // and what is drawn in its place.
        EXPECT_EQ(font->FindGlyphNoFallback(0x2200), nullptr) << "not in Plex";
        EXPECT_EQ(font->FindGlyph(0x4e00)->Codepoint, 0xfffd) << "in no font";
    }
    // The box is an outline: its middle is empty and its edge is not.
    const GlyphBitmap box = glyph_bitmap(atlas, *context.font(FontFamily::monospace), 0xfffd);
    // Row height / 2, column width / 2. For a box of 6 x 10 that is 5 * 6 + 3 = index 33 of 60.
    EXPECT_EQ(box.alpha[static_cast<std::size_t>(box.height / 2 * box.width + box.width / 2)], 0);
    // Index 0 is the top left corner, which lies on the outline and has full coverage.
    EXPECT_EQ(box.alpha[0], 255);

    // Drawn: the label's glyphs are the atlas's own, a CJK character the box's.
    // At the same scale, so that the atlas stays the one built above.
    const UiFrameOutput frame = run_frame(
        context, {},
        [&] {
            ImGui::PushFont(context.font(FontFamily::monospace));
            ImGui::TextUnformatted("Дž\u4e00");
            ImGui::PopFont();
        },
        2.0f);
    ASSERT_TRUE(frame.textures.set.empty());
    const ImFont* mono = context.font(FontFamily::monospace);
    const std::vector<ImVec2> uvs = drawn_uvs(frame);
    // Uses the lookup with fallback, so a missing character would give the box's coordinates and
    // not a null pointer.
    const auto uv_of = [&](ImWchar c) { return ImVec2(mono->FindGlyph(c)->U0, mono->FindGlyph(c)->V0); };
    const auto drawn = [&](ImWchar c) {
        const ImVec2 uv = uv_of(c);
        // Compares a glyph's top left corner exactly, which relies on the vertices carrying the
        // glyph's coordinates unaltered.
        return std::ranges::any_of(uvs, [&](ImVec2 seen) { return seen.x == uv.x && seen.y == uv.y; });
    };
    EXPECT_TRUE(drawn(0x0414));
    EXPECT_TRUE(drawn(0x017e));
    // Comes from the U+4E00 in the drawn text, which no installed font holds.
    EXPECT_TRUE(drawn(0xfffd));
    EXPECT_FALSE(drawn('?')) << "no question mark stands in for a glyph";
}

// Many large sizes on a scale-2 screen: the atlas keeps to its budget, the
// smaller sizes rasterise every glyph, the largest draw the glyphs beyond
// Latin-1 from the largest font of their family that has them, scaled.
TEST(Fonts, LargeSizesPastTheBudgetDrawTheirOtherGlyphsFromASmallerFont) {
    UiContext context = UiContext::create();
    install_fonts(context, std::nullopt);
    // In points. The frame below runs at scale 2, so 12 becomes 24 pixels and 44 becomes 88, and
    // each size is a font of its own in the atlas.
    const std::vector<BakedFontSize> sizes{
        {FontFamily::monospace, 12.0f},    {FontFamily::monospace, 18.0f},    {FontFamily::monospace, 28.0f},
        {FontFamily::monospace, 36.0f},    {FontFamily::proportional, 14.0f}, {FontFamily::proportional, 16.0f},
        {FontFamily::proportional, 17.0f}, {FontFamily::proportional, 18.0f}, {FontFamily::proportional, 19.0f},
        {FontFamily::proportional, 20.0f}, {FontFamily::proportional, 26.0f}, {FontFamily::proportional, 44.0f}};
    context.set_font_sizes(sizes);
    const UiFrameOutput frame = run_frame(context, {}, [] {}, 2.0f);
    // The last image the frame set for the key, so the budget is checked on the final atlas.
    const UiImage& atlas_image = frame.textures.set.at(font_atlas_key).back().image;
    // Four bytes a texel. The width is widened first so that the whole product is computed in
    // std::size_t.
    EXPECT_LE(std::size_t{atlas_image.width} * atlas_image.height * 4, font_atlas_budget_bytes);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const ImFont& small = *context.font(FontFamily::monospace, 12.0f);
    // 12 points at scale 2 are 24 pixels. A Cyrillic letter that matches the reference at that
    // size was rasterised for this font and not scaled from another.
    EXPECT_EQ(glyph_bitmap(atlas, small, 0x0414), reference_glyph(plex_bytes(), 0x0414, 24.0f));
    const ImFont& big = *context.font(FontFamily::proportional, 44.0f);
    EXPECT_FLOAT_EQ(big.FontSize, 88.0f);
    EXPECT_EQ(glyph_bitmap(atlas, big, 'A'), reference_glyph(plex_bytes(), 'A', 88.0f)) << "Latin-1 stays its own";
    // U+2500 lies beyond Latin-1, yet it is expected at the font's own 88 pixels, unlike the
    // letters in the loop below.
    EXPECT_EQ(glyph_bitmap(atlas, big, 0x2500), reference_glyph(plex_bytes(), 0x2500, 88.0f));
    for (const ImWchar c : characters("ДŁğЖ")) {
        const ImFontGlyph* glyph = big.FindGlyphNoFallback(c);
        ASSERT_NE(glyph, nullptr) << std::hex << c;
        // Drawn from another font's bitmap, at this font's size.
        const ImFont* donor = nullptr;
        // A shared glyph points at the same atlas rectangle as its source, so equal U0 and V0 in
        // another font give the donor away. If several fonts share the rectangle, the last one in
        // atlas order is kept.
        for (const ImFont* font : atlas.Fonts) {
            const ImFontGlyph* own = font->FindGlyphNoFallback(c);
            if (font != &big && own != nullptr && own->U0 == glyph->U0 && own->V0 == glyph->V0) donor = font;
        }
        ASSERT_NE(donor, nullptr) << std::hex << c;
        EXPECT_LT(donor->FontSize, big.FontSize);
        const ImFontGlyph* own = donor->FindGlyphNoFallback(c);
        // Metrics grow by the ratio of the sizes. With a donor of 40 pixels and an advance of 24,
        // the 88-pixel font has to advance 24 * 88 / 40 = 52.8; the donor's unscaled advance would
        // make letters overlap.
        EXPECT_FLOAT_EQ(glyph->AdvanceX, own->AdvanceX * big.FontSize / donor->FontSize);
        // X0 and X1 are the drawn quad, which has to be wider than the donor's although both use
        // the same texels.
        EXPECT_GT(glyph->X1 - glyph->X0, own->X1 - own->X0);
    }
}

TEST(Fonts, AUserFontsGlyphThatPlexLacksIsDrawnFromIt) {
    TempFolder data;
    const auto fonts = data / "fonts";
    // DejaVu's ASCII, its "for all" (which Plex lacks) and its own U+FFFD.
    ASSERT_TRUE(varlo::testing::make_subset_font(fonts / "mine.ttf", "U+0020-007E,U+2200,U+FFFD"))
        << "needs pyftsubset and DejaVu Sans Mono";
    const std::vector<unsigned char> mine = file_bytes(fonts / "mine.ttf");
    UiContext context = UiContext::create();
    // Set before the font is applied. Both take effect in the frame below, where 26 points at
    // scale 2 give a 52-pixel font.
    context.set_font_sizes({{FontFamily::proportional, 26.0f}});
    AppliedFont applied;
    // The returned lines are messages for the player; none means that the font was accepted.
    EXPECT_TRUE(update_font_setting(context, applied, fonts, "mine.ttf").empty());
    run_frame(context, {}, [] {}, 2.0f);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    for (ImFont* font : {context.font(FontFamily::proportional), context.font(FontFamily::proportional, 26.0f)}) {
        EXPECT_EQ(glyph_bitmap(atlas, *font, 0x2200), reference_glyph(mine, 0x2200, font->FontSize));
        EXPECT_EQ(glyph_bitmap(atlas, *font, 0xfffd), reference_glyph(mine, 0xfffd, font->FontSize))
            << "the font's own U+FFFD, not a drawn one";
        // The subset has no Cyrillic, so this letter has to come from Plex behind it.
        EXPECT_EQ(glyph_bitmap(atlas, *font, 0x0414), reference_glyph(plex_bytes(), 0x0414, font->FontSize));
    }
}

TEST(Fonts, ACharacterMapIsReadWithoutControlsAndBoundedInGlyphs) {
    const GlyphRanges plex = font_coverage(plex_bytes());
    ASSERT_FALSE(plex.empty());
    // The zero that ends a range list for ImGui; without it ImGui would read past the vector.
    EXPECT_EQ(plex.back(), 0);
    std::size_t glyphs = 0;
    // The list holds pairs of first and last character, then the zero. The condition stops before
    // that zero: with 5 entries, index takes 0 and 2.
    for (std::size_t index = 0; index + 1 < plex.size(); index += 2) {
        EXPECT_LE(plex[index], plex[index + 1]);
        EXPECT_GE(plex[index], 0x20);
        // Both ends of a range count, so 0x20 to 0x7e is 94 + 1 = 95 glyphs.
        glyphs += static_cast<std::size_t>(plex[index + 1] - plex[index]) + 1;
    }
    EXPECT_EQ(plex[0], 0x20);
    EXPECT_EQ(plex[1], 0x7e);
    // The gap from 0x7f to 0x9f is where the control characters are left out.
    EXPECT_EQ(plex[2], 0xa0);
    EXPECT_GT(glyphs, 900u);
    EXPECT_LE(glyphs, max_font_glyphs);
    // Bytes that are no font give a list without even the closing zero, so a caller can tell by
    // empty().
    EXPECT_TRUE(font_coverage(std::vector<unsigned char>(100, 7)).empty());
}

TEST(Fonts, AUserFontComesFirstAndPlexFillsItsMissingGlyphsUntilTheSettingIsCleared) {
    TempFolder data;
    const auto fonts = data / "fonts";
    std::filesystem::create_directories(fonts);
    ASSERT_TRUE(varlo::testing::make_ascii_only_font(fonts / "ascii.ttf")) << "needs pyftsubset and DejaVu Sans Mono";
    const std::vector<unsigned char> ascii = file_bytes(fonts / "ascii.ttf");
    // The two fonts have to draw "A" differently, or the later checks couldn't tell which one
    // supplied it.
    ASSERT_NE(reference_glyph(ascii, 'A'), reference_glyph(plex_bytes(), 'A'));
    // An empty bitmap shows that the user's font lacks the line character, so Plex has to supply
    // it further down.
    ASSERT_EQ(reference_glyph(ascii, 0x2500), GlyphBitmap{});

    UiContext context = UiContext::create();
    install_fonts(context, std::nullopt);
    run_frame(context, {}, [] {});
    // Remembers the setting last handled, so the same object goes into each later call for this
    // context.
    AppliedFont applied;
    EXPECT_TRUE(update_font_setting(context, applied, fonts, "ascii.ttf").empty());
    EXPECT_EQ(applied.value, "ascii.ttf");
    // The order is the order of lookup. The user's font is keyed by "custom " and its file name,
    // which keeps it apart from the built-in names.
    const std::vector<std::string> custom_first{"custom ascii.ttf", "ibm plex mono", "proggy clean"};
    for (const FontFamily family : font_families) EXPECT_EQ(context.fonts().families.at(family), custom_first);
    // Applying a font also leaves the built-in font's licence as a text file in the fonts folder.
    EXPECT_EQ(read_whole_file(fonts / "ibm-plex-mono-license.txt").value(), builtin_font_licence_text());

    // "A─A": the letters from the user's font, the line from Plex.
    const UiFrameOutput changed = run_frame(context, {}, [] { ImGui::Text("A\u2500A"); });
    EXPECT_EQ(changed.textures.set.count(font_atlas_key), 1u);
    for (const FontFamily family : font_families) {
        const ImFont& font = *context.font(family);
        // No sizes are baked here, so the family fonts have their 13 pixels, the default of
        // reference_glyph.
        EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, font, 'A'), reference_glyph(ascii, 'A'));
        EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, font, 0x2500), reference_glyph(plex_bytes(), 0x2500));
    }

    // An empty value means no user font. Its data has to go as well as its name in the families,
    // which the next check covers.
    EXPECT_TRUE(update_font_setting(context, applied, fonts, "").empty());
    EXPECT_FALSE(context.fonts().font_data.contains("custom ascii.ttf"));
    for (const FontFamily family : font_families) EXPECT_EQ(context.fonts().families.at(family), plex_first);
    const UiFrameOutput cleared = run_frame(context, {}, [] { ImGui::Text("A"); });
    EXPECT_EQ(cleared.textures.set.count(font_atlas_key), 1u);
    EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, *context.font(FontFamily::proportional), 'A'),
              reference_glyph(plex_bytes(), 'A'));
}

TEST(Fonts, EachBakedSizeIsRasterisedAtItsOwnPixelsAndOtherSizesUseTheFamilysFont) {
    UiContext context = UiContext::create();
    install_fonts(context, std::nullopt);
    context.set_font_sizes({{FontFamily::monospace, 44.0f}, {FontFamily::proportional, 17.0f}});
    run_frame(context, {}, [] {});
    const ImFont* big = context.font(FontFamily::monospace, 44.0f);
    const ImFont* small = context.font(FontFamily::proportional, 17.0f);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    // At scale 1 a point is a pixel, so the sizes asked for are the sizes built.
    EXPECT_FLOAT_EQ(big->FontSize, 44.0f);
    EXPECT_FLOAT_EQ(small->FontSize, 17.0f);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    EXPECT_EQ(glyph_bitmap(atlas, *big, 'A'), reference_glyph(plex_bytes(), 'A', 44.0f));
    EXPECT_EQ(glyph_bitmap(atlas, *big, 0x221e), reference_glyph(plex_bytes(), 0x221e, 44.0f));
    EXPECT_EQ(glyph_bitmap(atlas, *small, 'g'), reference_glyph(plex_bytes(), 'g', 17.0f));
    // A size nobody baked, or a baked size of the other family, is the family's own font.
    EXPECT_EQ(context.font(FontFamily::proportional, 44.0f), context.font(FontFamily::proportional));
    // Neither the nearest size nor the next larger one is picked: 30 gives the family's 13-pixel
    // font although 44 is baked.
    EXPECT_EQ(context.font(FontFamily::monospace, 30.0f), context.font(FontFamily::monospace));
    EXPECT_FLOAT_EQ(context.font(FontFamily::monospace)->FontSize, 13.0f);
    // New sizes count once a frame has built them: until then the atlas's fonts answer.
    context.set_font_sizes({{FontFamily::monospace, 30.0f}});
    // Setting sizes alone must not touch the built fonts, so the earlier pointer is still the
    // answer.
    EXPECT_EQ(context.font(FontFamily::monospace, 44.0f), big);
    // From here on big and small belong to the earlier build, so the checks below fetch their
    // fonts again.
    run_frame(context, {}, [] {});
    EXPECT_FLOAT_EQ(context.font(FontFamily::monospace, 30.0f)->FontSize, 30.0f);
    EXPECT_EQ(context.font(FontFamily::monospace, 44.0f), context.font(FontFamily::monospace));
}

TEST(Fonts, BakedSizesFollowThePixelsPerPointAndRebuildOnlyWhenSomethingChanged) {
    UiContext context = UiContext::create();
    install_fonts(context, std::nullopt);
    context.set_font_sizes({{FontFamily::proportional, 20.0f}});
    EXPECT_EQ(run_frame(context, {}, [] {}).textures.set.count(font_atlas_key), 1u);
    EXPECT_TRUE(run_frame(context, {}, [] {}).textures.set.empty());
    context.set_font_sizes({{FontFamily::proportional, 20.0f}});
    EXPECT_TRUE(run_frame(context, {}, [] {}).textures.set.empty()) << "the same sizes again";

    // A new scale changes the pixels of a baked size, 20 points times 2 being 40, so the atlas has
    // to be built again although the sizes are the same.
    const UiFrameOutput doubled = run_frame(context, {}, [] {}, 2.0f);
    EXPECT_EQ(doubled.textures.set.count(font_atlas_key), 1u);
    const ImFont& font = *context.font(FontFamily::proportional, 20.0f);
    EXPECT_FLOAT_EQ(font.FontSize, 40.0f);
    EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, font, 'A'), reference_glyph(plex_bytes(), 'A', 40.0f));
    // Drawn at 20 points, a 40-pixel font measures 20 points: one texel a pixel.
    EXPECT_FLOAT_EQ(font.CalcTextSizeA(20.0f, 1e9f, 0.0f, "A").y, 20.0f);

    // Taking the sizes away is a change too: one more upload, and then 20 points fall back to the
    // family's font.
    context.set_font_sizes({});
    EXPECT_EQ(run_frame(context, {}, [] {}, 2.0f).textures.set.count(font_atlas_key), 1u);
    EXPECT_EQ(context.font(FontFamily::proportional, 20.0f), context.font(FontFamily::proportional));
    // The scale drops from 2 to 1 without an upload, because the family fonts alone don't depend
    // on it.
    EXPECT_TRUE(run_frame(context, {}, [] {}, 1.0f).textures.set.empty()) << "no baked sizes to follow the scale";
}

TEST(Fonts, AUserFontLeadsAtEveryBakedSize) {
    TempFolder data;
    const auto fonts = data / "fonts";
    ASSERT_TRUE(varlo::testing::make_ascii_only_font(fonts / "ascii.ttf")) << "needs pyftsubset and DejaVu Sans Mono";
    const std::vector<unsigned char> ascii = file_bytes(fonts / "ascii.ttf");
    UiContext context = UiContext::create();
    context.set_font_sizes({{FontFamily::monospace, 28.0f}});
    AppliedFont applied;
    EXPECT_TRUE(update_font_setting(context, applied, fonts, "ascii.ttf").empty());
    run_frame(context, {}, [] {});
    const ImFont& font = *context.font(FontFamily::monospace, 28.0f);
    EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, font, 'A'), reference_glyph(ascii, 'A', 28.0f));
    // The subset is ASCII only, so the infinity sign comes from Plex, at the baked 28 pixels too.
    EXPECT_EQ(glyph_bitmap(*ImGui::GetIO().Fonts, font, 0x221e), reference_glyph(plex_bytes(), 0x221e, 28.0f));
}

TEST(Fonts, FilesThatAreNotFontsFallBackToPlexOnceWithTheirLine) {
    TempFolder data;
    const auto fonts = data / "fonts";
    // Built from pointer and length, because font data contains zero bytes that would end a C
    // string early.
    const std::string plex(reinterpret_cast<const char*>(builtin_font_bytes().data()), builtin_font_bytes().size());
    // Keeps the signature and loses the tables behind it, so a look at the first bytes alone would
    // accept it.
    write_file(fonts / "cut.ttf", plex.substr(0, 1000));
    // Again a valid signature, this time with filler where the tables should be.
    write_file(fonts / "junk.ttf", "true" + std::string(600, '\x7f'));
    // Overwrites the first six bytes and keeps the rest, so the length stays that of a real font
    // and only the start is wrong.
    write_file(fonts / "picture.ttf", "GIF89a" + plex.substr(6));
    std::filesystem::create_directories(fonts / "folder.ttf");
    const std::string not_a_font = " isn't a font file (.ttf / .otf): using ibm plex mono";
    // Each value with the one line it has to produce. The reasons for the missing file and the
    // folder are the system's own error texts, so these expectations hold where the system words
    // them this way.
    const struct {
        std::string value;
        std::string line;
    } cases[] = {
        {"cut.ttf", "cut.ttf" + not_a_font},
        {"junk.ttf", "junk.ttf" + not_a_font},
        {"picture.ttf", "picture.ttf" + not_a_font},
        {"missing.ttf", "can't read the font " + (fonts / "missing.ttf").string() +
                            ": No such file or directory: using ibm plex mono"},
        {"folder.ttf",
         "can't read the font " + (fonts / "folder.ttf").string() + ": Is a directory: using ibm plex mono"},
        // A shared config must not make the client read files elsewhere.
        {"../cut.ttf", "can't read the font " + (fonts / "../cut.ttf").string() +
                           ": it isn't a file of the fonts folder: using ibm plex mono"},
        {"/etc/passwd", "can't read the font /etc/passwd: it isn't a file of the fonts folder: using ibm plex mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        UiContext context = UiContext::create();
        // Fresh for each case, so that no value counts as handled already.
        AppliedFont applied;
        // Comparing with a list of one also catches a second message about the same file.
        EXPECT_EQ(update_font_setting(context, applied, fonts, c.value), std::vector<std::string>{c.line});
        EXPECT_EQ(applied.value, c.value);
        for (const FontFamily family : font_families) EXPECT_EQ(context.fonts().families.at(family), plex_first);
        // The two built-in fonts and nothing left over from the refused file.
        EXPECT_EQ(context.fonts().font_data.size(), 2u);
        run_frame(context, {}, [] { ImGui::Text("still drawn"); });
        // Plex holds this character, so finding it shows that the fallback font was really built.
        EXPECT_NE(context.font(FontFamily::proportional)->FindGlyphNoFallback(0x2500), nullptr);
        // Counted as applied: not tried again until the value changes.
        EXPECT_TRUE(update_font_setting(context, applied, fonts, c.value).empty());
    }
}

TEST(Fonts, ADamagedFontWithAGoodSignatureIsRefusedBeforeTheAtlasBuilder) {
    const std::string plex(reinterpret_cast<const char*>(builtin_font_bytes().data()), builtin_font_bytes().size());
    const std::string cut = plex.substr(0, 1000);
    // The signature check looks at the start only and passes the cut file, which is why opening
    // and rasterising are checked separately.
    EXPECT_TRUE(has_font_signature(cut));
    EXPECT_FALSE(freetype_opens(cut));
    EXPECT_FALSE(font_rasterises({reinterpret_cast<const unsigned char*>(cut.data()), cut.size()}));
    EXPECT_TRUE(freetype_opens(plex));
    // The atlas builder alone refuses it too, and install_fonts leaves it out.
    UiContext context = UiContext::create();
    // Goes straight to install_fonts, without update_font_setting in front. False reports that the
    // user's font was left out.
    EXPECT_FALSE(install_fonts(context, UserFont{"cut.ttf", {cut.begin(), cut.end()}}));
    EXPECT_FALSE(context.fonts().font_data.contains("custom cut.ttf"));
}

TEST(Fonts, SignaturesOfTrueTypeAndOpenTypeFiles) {
    // The first literal holds zero bytes, so its length is given; otherwise the view would end at
    // the first zero and be empty. Text after the first four bytes makes no difference.
    for (const std::string_view good : {std::string_view("\0\1\0\0x", 5), std::string_view("truex"),
                                        std::string_view("ttcf"), std::string_view("OTTO....")}) {
        EXPECT_TRUE(has_font_signature(good)) << good;
    }
    // Empty and three-byte inputs are too short for a signature, and "TRUE" shows that case
    // matters.
    for (const std::string_view bad : {std::string_view(""), std::string_view("\0\1\0", 3), std::string_view("OTT"),
                                       std::string_view("wOFF"), std::string_view("TRUE")}) {
        EXPECT_FALSE(has_font_signature(bad)) << bad;
    }
}

}  // namespace
}  // namespace varlo::ui
