#include "ui/font_definitions.hpp"

#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace varlo::ui {

namespace {

constexpr std::array<ImWchar, 15> glyph_ranges{
    0x0020, 0x00ff,  // Latin-1
    0x2013, 0x2013,  // the en dash of the settings' ranges
    0x2026, 0x2026,  // the ellipsis
    0x221e, 0x221e,  // infinity, of the lightning gun's ammunition
    0x2248, 0x2248,  // almost equal
    0x2500, 0x257f,  // box drawing
    0xfffd, 0xfffd,  // the replacement character
    0,
};

constexpr ImWchar replacement_character = 0xfffd;

// The ranges a source is asked for: all it covers, or only the part of it
// in the fixed ranges (for a font that takes its other glyphs from a
// smaller one); the fixed ones when its coverage is not known.
const ImWchar* source_ranges(const FontData& data, bool all = true) {
    const std::shared_ptr<const GlyphRanges>& ranges = all ? data.coverage : data.common;
    return ranges && !ranges->empty() ? ranges->data() : glyph_ranges.data();
}

std::size_t glyph_count(const ImWchar* ranges) {
    std::size_t count = 0;
    for (; ranges[0] != 0; ranges += 2) count += static_cast<std::size_t>(ranges[1] - ranges[0]) + 1;
    return count;
}

// The part of `ranges` inside the fixed glyph ranges.
GlyphRanges common_part(const GlyphRanges& ranges) {
    GlyphRanges common;
    for (std::size_t a = 0; a + 1 < ranges.size(); a += 2) {
        for (std::size_t b = 0; glyph_ranges[b] != 0; b += 2) {
            const ImWchar first = std::max(ranges[a], glyph_ranges[b]);
            const ImWchar last = std::min(ranges[a + 1], glyph_ranges[b + 1]);
            if (first <= last) {
                common.push_back(first);
                common.push_back(last);
            }
        }
    }
    if (!common.empty()) common.push_back(0);
    return common;
}

bool ranges_hold(const ImWchar* ranges, ImWchar c) {
    for (; ranges[0] != 0; ranges += 2) {
        if (ranges[0] <= c && c <= ranges[1]) return true;
    }
    return false;
}

// Adds one source of a family; the first one starts the font, the others
// merge into it. `scale` grows the source's size and offsets for a baked
// size (1 for the family's own font).
ImFont* add_source(ImFontAtlas& atlas, const std::string& key, const FontData& data, bool merge, float scale = 1.0f,
                   bool all_glyphs = true) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = data.index;
    config.SizePixels = data.tweak.size_pixels * scale;
    config.GlyphOffset = {data.tweak.offset_x * scale, data.tweak.offset_y * scale};
    config.GlyphRanges = source_ranges(data, all_glyphs);
    const std::size_t name_length = std::min(key.size(), sizeof(config.Name) - 1);
    std::copy_n(key.data(), name_length, config.Name);
    config.Name[name_length] = '\0';
    if (!data.bytes) return atlas.AddFontDefault(&config);
    // The atlas only reads the bytes (it does not own them).
    void* const bytes = const_cast<unsigned char*>(data.bytes->data());
    return atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data.bytes->size()), config.SizePixels, &config,
                                      config.GlyphRanges);
}

// A box for U+FFFD in a font of `pixels` whose sources lack it: an outline
// about a monospace advance wide and as tall as capitals with descenders.
struct ReplacementBox {
    int rect = -1;  // the atlas's custom rectangle
    int width = 0;
    int height = 0;
};

ReplacementBox add_replacement_box(ImFontAtlas& atlas, ImFont* font, float pixels) {
    const float advance = std::round(pixels * 0.6f);
    ReplacementBox box;
    box.width = std::max(3, static_cast<int>(advance) - 2 * std::max(1, static_cast<int>(pixels / 16.0f)));
    box.height = std::max(3, static_cast<int>(std::round(pixels * 0.75f)));
    const ImVec2 offset(std::round((advance - static_cast<float>(box.width)) / 2.0f), std::round(pixels * 0.15f));
    box.rect = atlas.AddCustomRectFontGlyph(font, replacement_character, box.width, box.height, advance, offset);
    return box;
}

// Draws each box's outline into the built atlas's coverage.
void draw_replacement_boxes(ImFontAtlas& atlas, const std::vector<ReplacementBox>& boxes) {
    unsigned char* pixels = nullptr;
    int atlas_width = 0;
    int atlas_height = 0;
    atlas.GetTexDataAsAlpha8(&pixels, &atlas_width, &atlas_height);
    if (pixels == nullptr) return;
    for (const ReplacementBox& box : boxes) {
        const ImFontAtlasCustomRect& rect = *atlas.GetCustomRectByIndex(box.rect);
        if (!rect.IsPacked()) continue;
        const int line = std::max(1, box.width / 8);
        for (int y = 0; y < box.height; ++y) {
            for (int x = 0; x < box.width; ++x) {
                const bool edge = x < line || y < line || x >= box.width - line || y >= box.height - line;
                const std::size_t at = static_cast<std::size_t>(rect.Y + y) * static_cast<std::size_t>(atlas_width) +
                                       static_cast<std::size_t>(rect.X + x);
                pixels[at] = edge ? 0xff : 0x00;
            }
        }
    }
}

// One font of the atlas as planned: its family, its size in pixels, and
// whether it rasterises every glyph its sources cover or only those in the
// fixed ranges, drawing the others from a smaller font of its family.
struct PlannedFont {
    FontFamily family = FontFamily::proportional;
    float scale = 1.0f;
    bool all_glyphs = true;
};

// One font of a family: its sources merged in key order, or the toolkit's
// own font when none of its keys has data; with a drawn U+FFFD when none of
// its sources has one.
void add_family(ImFontAtlas& atlas, const FontDefinitions& definitions, const PlannedFont& planned,
                std::vector<ReplacementBox>& boxes) {
    ImFont* font = nullptr;
    float pixels = FontTweak{}.size_pixels * planned.scale;
    bool has_replacement = false;
    if (const auto keys = definitions.families.find(planned.family); keys != definitions.families.end()) {
        for (const std::string& key : keys->second) {
            const auto data = definitions.font_data.find(key);
            if (data == definitions.font_data.end()) continue;
            ImFont* added = add_source(atlas, key, data->second, font != nullptr, planned.scale, planned.all_glyphs);
            if (font == nullptr) {
                font = added;
                pixels = data->second.tweak.size_pixels * planned.scale;
            }
            has_replacement = has_replacement || (data->second.bytes && data->second.coverage &&
                                                  ranges_hold(source_ranges(data->second), replacement_character));
        }
    }
    if (font == nullptr) font = add_source(atlas, toolkit_font_key, FontData{}, false, planned.scale);
    if (!has_replacement) boxes.push_back(add_replacement_box(atlas, font, pixels));
}

// Glyphs a family's font files cover, all and within the fixed ranges (an
// upper bound: a glyph of two files counts twice).
struct FamilyGlyphs {
    std::size_t all = 0;
    std::size_t common = 0;
};

FamilyGlyphs family_glyphs(const FontDefinitions& definitions, FontFamily family) {
    FamilyGlyphs glyphs;
    const auto keys = definitions.families.find(family);
    if (keys == definitions.families.end()) return glyphs;
    for (const std::string& key : keys->second) {
        const auto data = definitions.font_data.find(key);
        // The toolkit's own font stands behind font files that hold all of
        // its few glyphs: it adds nothing worth counting.
        if (data == definitions.font_data.end() || !data->second.bytes) continue;
        glyphs.all += glyph_count(source_ranges(data->second, true));
        glyphs.common += glyph_count(source_ranges(data->second, false));
    }
    return glyphs;
}

// The atlas's share of one glyph of a font of `pixels`: measured on IBM
// Plex Mono's own glyphs with their padding, about 0.27 of the square.
float glyph_area(float pixels) { return 0.27f * pixels * pixels; }

// Which fonts rasterise all their glyphs: the families' own fonts always,
// then the baked sizes from the smallest up while the estimated atlas stays
// within the budget; the larger ones take their glyphs beyond the fixed
// ranges from a smaller font of their family.
void plan_glyphs(std::vector<PlannedFont>& fonts, const FontDefinitions& definitions) {
    const float budget = static_cast<float>(font_atlas_budget_bytes) / 4.0f * 0.95f;  // RGBA texels, packing loss
    float used = 0.0f;
    for (const PlannedFont& font : fonts) {
        const FamilyGlyphs glyphs = family_glyphs(definitions, font.family);
        const float pixels = FontTweak{}.size_pixels * font.scale;
        used += glyph_area(pixels) * static_cast<float>(font.all_glyphs ? glyphs.all : glyphs.common);
    }
    std::vector<std::size_t> order;
    for (std::size_t index = font_families.size(); index < fonts.size(); ++index) order.push_back(index);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return fonts[a].scale < fonts[b].scale; });
    for (const std::size_t index : order) {
        const FamilyGlyphs glyphs = family_glyphs(definitions, fonts[index].family);
        const float extra = glyph_area(FontTweak{}.size_pixels * fonts[index].scale) *
                            static_cast<float>(glyphs.all - std::min(glyphs.all, glyphs.common));
        if (used + extra > budget) continue;
        fonts[index].all_glyphs = true;
        used += extra;
    }
}

// The largest baked font that rasterises all its glyphs and is still
// planned so: after a build over the budget it rasterises only the fixed
// ranges. False when none is left.
bool shrink_plan(std::vector<PlannedFont>& fonts) {
    std::size_t largest = fonts.size();
    for (std::size_t index = font_families.size(); index < fonts.size(); ++index) {
        if (fonts[index].all_glyphs && (largest == fonts.size() || fonts[index].scale > fonts[largest].scale)) {
            largest = index;
        }
    }
    if (largest == fonts.size()) return false;
    fonts[largest].all_glyphs = false;
    return true;
}

// Gives each font that rasterised only the fixed ranges the other glyphs of
// the largest font of its family that rasterised all of them, scaled to its
// size (drawn a little softer, but drawn).
void lend_glyphs(ImFontAtlas& atlas, const std::vector<PlannedFont>& fonts) {
    for (std::size_t index = 0; index < fonts.size() && static_cast<int>(index) < atlas.Fonts.Size; ++index) {
        if (fonts[index].all_glyphs) continue;
        const ImFont* donor = nullptr;
        float donor_scale = 0.0f;
        for (std::size_t other = 0; other < fonts.size() && static_cast<int>(other) < atlas.Fonts.Size; ++other) {
            if (fonts[other].family != fonts[index].family || !fonts[other].all_glyphs) continue;
            if (donor == nullptr || fonts[other].scale > donor_scale) {
                donor = atlas.Fonts[static_cast<int>(other)];
                donor_scale = fonts[other].scale;
            }
        }
        if (donor == nullptr) continue;
        ImFont& font = *atlas.Fonts[static_cast<int>(index)];
        const float k = font.FontSize / donor->FontSize;
        for (const ImFontGlyph& glyph : donor->Glyphs) {
            const auto c = static_cast<ImWchar>(glyph.Codepoint);
            if (font.FindGlyphNoFallback(c) != nullptr) continue;
            font.AddGlyph(nullptr, c, glyph.X0 * k, glyph.Y0 * k, glyph.X1 * k, glyph.Y1 * k, glyph.U0, glyph.V0,
                          glyph.U1, glyph.V1, glyph.AdvanceX * k);
        }
        font.BuildLookupTable();
    }
}

bool atlas_over_budget(const ImFontAtlas& atlas) {
    return static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight) * 4 >
           font_atlas_budget_bytes;
}

// Adds the planned fonts, builds, and paints the drawn replacement boxes.
bool build_planned(ImFontAtlas& atlas, const FontDefinitions& definitions, const std::vector<PlannedFont>& fonts) {
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // Rows as high as the glyphs need, not the next power of two.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    std::vector<ReplacementBox> boxes;
    for (const PlannedFont& font : fonts) add_family(atlas, definitions, font, boxes);
    if (!atlas.Build()) return false;
    draw_replacement_boxes(atlas, boxes);
    return true;
}

// The factor from the toolkit's size to a baked size in pixels.
float baked_scale(BakedFontSize size, float pixels_per_point) {
    const float points = size.points > 0.0f ? size.points : FontTweak{}.size_pixels;
    return points * pixels_per_point / FontTweak{}.size_pixels;
}

}  // namespace

FontData FontData::of_file(std::shared_ptr<const std::vector<unsigned char>> bytes, int index) {
    FontData data;
    data.index = index;
    if (bytes) {
        GlyphRanges coverage = font_coverage(*bytes, index);
        data.common = std::make_shared<const GlyphRanges>(common_part(coverage));
        data.coverage = std::make_shared<const GlyphRanges>(std::move(coverage));
    }
    data.bytes = std::move(bytes);
    return data;
}

bool FontData::operator==(const FontData& other) const {
    if (index != other.index || !(tweak == other.tweak)) return false;
    if (bytes == other.bytes) return true;
    if (!bytes || !other.bytes) return false;
    return *bytes == *other.bytes;
}

FontDefinitions FontDefinitions::toolkit_defaults() {
    FontDefinitions definitions;
    definitions.font_data[toolkit_font_key] = FontData{};
    for (const FontFamily family : font_families) definitions.families[family] = {toolkit_font_key};
    return definitions;
}

std::span<const ImWchar> ui_glyph_ranges() { return glyph_ranges; }

GlyphRanges font_coverage(std::span<const unsigned char> bytes, int index) {
    GlyphRanges ranges;
    FT_Library library = nullptr;
    if (bytes.empty() || FT_Init_FreeType(&library) != 0) return ranges;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &face) == 0) {
        // The Unicode map, when the face has one besides its default.
        (void)FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        std::vector<ImWchar> points;
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
            if (c > 0xffff || points.size() >= max_font_glyphs) break;
            const bool control = c < 0x20 || (c >= 0x7f && c <= 0x9f);
            if (!control) points.push_back(static_cast<ImWchar>(c));
        }
        FT_Done_Face(face);
        std::sort(points.begin(), points.end());
        for (const ImWchar c : points) {
            if (!ranges.empty() && ranges.back() + 1 == c) {
                ranges.back() = c;
            } else {
                ranges.push_back(c);
                ranges.push_back(c);
            }
        }
        if (!ranges.empty()) ranges.push_back(0);
    }
    FT_Done_FreeType(library);
    return ranges;
}

bool build_font_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const BakedFontSize> sizes,
                      float pixels_per_point) {
    const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    std::vector<PlannedFont> fonts;
    for (const FontFamily family : font_families) fonts.push_back({family, 1.0f, true});
    for (const BakedFontSize size : sizes) fonts.push_back({size.family, baked_scale(size, ppp), false});
    plan_glyphs(fonts, definitions);
    bool built = build_planned(atlas, definitions, fonts);
    // The estimate was short: rasterise fewer sizes whole until it fits.
    while (built && atlas_over_budget(atlas) && shrink_plan(fonts)) built = build_planned(atlas, definitions, fonts);
    if (built) {
        lend_glyphs(atlas, fonts);
        return true;
    }
    build_planned(atlas, FontDefinitions::toolkit_defaults(), fonts);
    return false;
}

int baked_font_index(std::span<const BakedFontSize> sizes, BakedFontSize size) {
    const auto found = std::find(sizes.begin(), sizes.end(), size);
    if (found == sizes.end()) return static_cast<int>(size.family);
    return static_cast<int>(font_families.size()) + static_cast<int>(found - sizes.begin());
}

bool font_rasterises(std::span<const unsigned char> bytes, int index) {
    if (bytes.empty()) return false;
    ImFontAtlas atlas;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = index;
    void* const data = const_cast<unsigned char*>(bytes.data());  // read only
    atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), FontTweak{}.size_pixels, &config,
                               glyph_ranges.data());
    return atlas.Build();
}

}  // namespace varlo::ui
