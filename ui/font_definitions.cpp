#include "ui/font_definitions.hpp"

#include <imgui_freetype.h>

#include <algorithm>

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

// Adds one source of a family; the first one starts the font, the others
// merge into it. `scale` grows the source's size and offsets for a baked
// size (1 for the family's own font).
void add_source(ImFontAtlas& atlas, const std::string& key, const FontData& data, bool merge, float scale = 1.0f) {
    ImFontConfig config;
    config.MergeMode = merge;
    config.FontDataOwnedByAtlas = false;
    config.FontNo = data.index;
    config.SizePixels = data.tweak.size_pixels * scale;
    config.GlyphOffset = {data.tweak.offset_x * scale, data.tweak.offset_y * scale};
    config.GlyphRanges = glyph_ranges.data();
    const std::size_t name_length = std::min(key.size(), sizeof(config.Name) - 1);
    std::copy_n(key.data(), name_length, config.Name);
    config.Name[name_length] = '\0';
    if (!data.bytes) {
        atlas.AddFontDefault(&config);
        return;
    }
    // The atlas only reads the bytes (it does not own them).
    void* const bytes = const_cast<unsigned char*>(data.bytes->data());
    atlas.AddFontFromMemoryTTF(bytes, static_cast<int>(data.bytes->size()), config.SizePixels, &config,
                               glyph_ranges.data());
}

void add_toolkit_fonts(ImFontAtlas& atlas) {
    for (std::size_t family = 0; family < font_families.size(); ++family) {
        add_source(atlas, toolkit_font_key, FontData{}, false);
    }
}

// One font of a family: its sources merged in key order, or the toolkit's
// own font when none of its keys has data.
void add_family(ImFontAtlas& atlas, const FontDefinitions& definitions, FontFamily family, float scale) {
    bool merge = false;
    if (const auto keys = definitions.families.find(family); keys != definitions.families.end()) {
        for (const std::string& key : keys->second) {
            const auto data = definitions.font_data.find(key);
            if (data == definitions.font_data.end()) continue;
            add_source(atlas, key, data->second, merge, scale);
            merge = true;
        }
    }
    if (!merge) add_source(atlas, toolkit_font_key, FontData{}, false, scale);
}

// The factor from the toolkit's size to a baked size in pixels.
float baked_scale(BakedFontSize size, float pixels_per_point) {
    const float points = size.points > 0.0f ? size.points : FontTweak{}.size_pixels;
    return points * pixels_per_point / FontTweak{}.size_pixels;
}

}  // namespace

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

bool build_font_atlas(ImFontAtlas& atlas, const FontDefinitions& definitions, std::span<const BakedFontSize> sizes,
                      float pixels_per_point) {
    const float ppp = pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
    atlas.Clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    for (const FontFamily family : font_families) add_family(atlas, definitions, family, 1.0f);
    for (const BakedFontSize size : sizes) add_family(atlas, definitions, size.family, baked_scale(size, ppp));
    if (atlas.Build()) return true;
    atlas.Clear();
    add_toolkit_fonts(atlas);
    for (const BakedFontSize size : sizes) add_source(atlas, toolkit_font_key, FontData{}, false, baked_scale(size, ppp));
    atlas.Build();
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
