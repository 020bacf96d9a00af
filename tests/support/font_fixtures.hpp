#pragma once

// Font files for the UI font tests, made at test time: an ASCII-only subset
// of DejaVu Sans Mono (Debian's fonts-dejavu-core, cut by pyftsubset from
// fonttools), so any other glyph must come from a fallback font; and the
// same glyphs as an OpenType font with CFF outlines (its file begins with
// "OTTO"), rebuilt by fonttools' font builder.

#include <filesystem>
#include <string>

namespace varlo::testing {

inline constexpr const char* dejavu_sans_mono_path = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Writes the subset (U+0020 to U+007E) to `path`, making its folder; false when pyftsubset or
// the source font is missing or the cut fails.
bool make_ascii_only_font(const std::filesystem::path& path);

// The same with the characters pyftsubset's --unicodes names ("U+0020-007E,U+2200").
bool make_subset_font(const std::filesystem::path& path, const std::string& unicodes);

// Writes an OpenType font with CFF outlines of the first glyphs of DejaVu
// Sans Mono to `path`, making its folder; false when fonttools or the
// source font is missing or the build fails.
bool make_cff_font(const std::filesystem::path& path);

}  // namespace varlo::testing
