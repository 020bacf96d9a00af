#pragma once

// The UI toolkit's fonts as the program chooses them: font data by key and,
// per family, the ordered keys tried for each glyph (the first key with the
// glyph wins, the later ones are fallbacks). Dear ImGui has no families, so
// each family becomes one ImGui font whose sources are merged in key order
// (ImFontConfig::MergeMode keeps the first source's glyph), rasterised by
// FreeType over the glyph ranges the UI needs.
// Texts drawn at sizes other than the toolkit's get atlas fonts of their own
// (BakedFontSize): the atlas holds one bitmap per glyph and font, and a font
// drawn at another size only stretches it.
// Entry points: FontDefinitions::toolkit_defaults, build_font_atlas,
// baked_font_index, font_rasterises.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varlo::ui {

// A font's character map as ImGui takes glyph ranges: pairs of first and
// last code point, zero-terminated.
using GlyphRanges = std::vector<ImWchar>;

// Proportional is ImGui's default font (the first one of the atlas).
enum class FontFamily : std::uint8_t { proportional, monospace };
inline constexpr std::array<FontFamily, 2> font_families{FontFamily::proportional, FontFamily::monospace};

// Size and placement adjustments; the defaults are the ones the toolkit's
// own font uses at scale 1.
struct FontTweak {
    float size_pixels = 13.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    bool operator==(const FontTweak&) const = default;
};

struct FontData {
    // A TrueType or OpenType file's bytes; none for the toolkit's own font
    // (ProggyClean, compiled into ImGui).
    std::shared_ptr<const std::vector<unsigned char>> bytes;
    int index = 0;  // the face within the file
    FontTweak tweak;
    // What the face maps (font_coverage of the bytes); when absent the
    // fixed ui_glyph_ranges are asked for.
    std::shared_ptr<const GlyphRanges> coverage;
    std::shared_ptr<const GlyphRanges> common;  // the part of it in ui_glyph_ranges
    // Equal when the bytes are equal, wherever they are kept (the coverage
    // follows from them).
    bool operator==(const FontData& other) const;

    // The data of a font file, with its coverage read.
    static FontData of_file(std::shared_ptr<const std::vector<unsigned char>> bytes, int index = 0);
};

struct FontDefinitions {
    std::map<std::string, FontData> font_data;
    std::map<FontFamily, std::vector<std::string>> families;
    bool operator==(const FontDefinitions&) const = default;

    // The toolkit's own font, "proggy clean", alone in both families.
    static FontDefinitions toolkit_defaults();
};

inline constexpr const char* toolkit_font_key = "proggy clean";

// A family at a size in points that gets its own atlas font.
struct BakedFontSize {
    FontFamily family = FontFamily::proportional;
    float points = 13.0f;
    bool operator==(const BakedFontSize&) const = default;
};

// Latin-1, the en dash U+2013, the ellipsis U+2026, U+2248, the box-drawing
// block U+2500 to U+257F and the replacement character U+FFFD,
// zero-terminated pairs: what the toolkit's own font is asked for.
std::span<const ImWchar> ui_glyph_ranges();

// Every character of the Basic Multilingual Plane (ImGui's glyphs are 16
// bits) that the face maps to a glyph, read from its character map through
// FreeType, without the control characters; at most max_font_glyphs of
// them, lowest first. Empty when FreeType cannot open the face.
GlyphRanges font_coverage(std::span<const unsigned char> bytes, int index = 0);

// The bound on one font's glyphs, which bounds the atlas: a font that maps
// more (a large CJK face) keeps its lowest code points, and the rest show
// U+FFFD.
inline constexpr std::size_t max_font_glyphs = 4096;

inline constexpr std::size_t font_atlas_budget_bytes = 16u << 20;

// Clears the atlas and adds one font per family in font_families order, then
// one per baked size in the given order (its family's sources rasterised at
// points x pixels_per_point, their tweaks scaled alike), each source with
// every glyph it covers that an earlier source lacks, then builds it with
// FreeType. A font none of whose sources has U+FFFD gets a drawn one (a box
// one advance wide), which the toolkit shows for every character no source
// has. The atlas (RGBA, 4 bytes a texel) is held to font_atlas_budget_bytes:
// the families' own fonts and the smaller baked sizes rasterise every glyph
// their sources cover; larger sizes past the budget rasterise only
// ui_glyph_ranges and draw their other glyphs scaled from the largest font
// of their family that has them all. A family with no usable key gets the toolkit's own font. Should
// the build fail (a source FreeType cannot read), the atlas is built again
// from the toolkit's own font alone and false is returned. Font data is borrowed: `definitions` must outlive the
// atlas's use of it.
bool build_font_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions,
                      std::span<const BakedFontSize> sizes = {}, float pixels_per_point = 1.0f);

// Where build_font_atlas put the font of `size` among `sizes`: the index into
// the atlas's fonts, or the family's own font when the size is not baked.
int baked_font_index(std::span<const BakedFontSize> sizes, BakedFontSize size);

// Whether FreeType builds an atlas of this font alone over ui_glyph_ranges.
bool font_rasterises(std::span<const unsigned char> bytes, int index = 0);

}  // namespace varlo::ui
