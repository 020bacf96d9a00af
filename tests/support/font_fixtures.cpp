/*
 * Builds test fonts from the installed DejaVu Sans Mono by running Python font tools through the
 * shell. One path cuts a subset with pyftsubset; the other writes a short script that redraws the
 * first 120 glyphs as CFF outlines, maps only the characters those glyphs cover, and saves the
 * result. Both report failure as false, so a caller can skip its test where the tools are absent.
 */
#include "tests/support/font_fixtures.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <fstream>

namespace varlo::testing {

bool make_subset_font(const std::filesystem::path& path, const std::string& unicodes) {
    if (!std::filesystem::is_regular_file(dejavu_sans_mono_path)) return false;
    std::filesystem::create_directories(path.parent_path());
    const std::string command = fmt::format("pyftsubset '{}' --unicodes={} --output-file='{}' 2>/dev/null",
                                            dejavu_sans_mono_path, unicodes, path.string());
    // A missing tool makes the shell exit with a nonzero status, so it ends up as false just like
    // a failed cut.
    return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(path);
}

bool make_ascii_only_font(const std::filesystem::path& path) { return make_subset_font(path, "U+0020-007E"); }

namespace {

// argv: the TrueType source, the OpenType file to write.
constexpr const char* cff_builder = R"(import sys
from fontTools.ttLib import TTFont
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.fontBuilder import FontBuilder
source = TTFont(sys.argv[1])
order = source.getGlyphOrder()[:120]
glyphs = source.getGlyphSet()
strings = {}
for name in order:
    pen = T2CharStringPen(glyphs[name].width, None)
    glyphs[name].draw(pen)
    strings[name] = pen.getCharString()
builder = FontBuilder(source["head"].unitsPerEm, isTTF=False)
builder.setupGlyphOrder(order)
builder.setupCharacterMap({c: g for c, g in source.getBestCmap().items() if g in order})
builder.setupCFF("FixtureMono", {"FullName": "Fixture Mono"}, strings, {})
builder.setupHorizontalMetrics({name: source["hmtx"][name] for name in order})
builder.setupHorizontalHeader(ascent=source["hhea"].ascent, descent=source["hhea"].descent)
builder.setupNameTable({"familyName": "Fixture Mono", "styleName": "Regular"})
builder.setupOS2()
builder.setupPost()
builder.save(sys.argv[2])
)";

}  // namespace

bool make_cff_font(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(dejavu_sans_mono_path)) return false;
    std::filesystem::create_directories(path.parent_path());
    // The script sits beside the font and takes its name, as "ui.otf.py" for "ui.otf", so builds
    // of different fonts do not share a script.
    const std::filesystem::path script = path.parent_path() / (path.filename().string() + ".py");
    // The temporary stream closes at the end of this statement, which puts the script on disk
    // before Python reads it.
    std::ofstream(script) << cff_builder;
    const std::string command = fmt::format("/usr/bin/python3 '{}' '{}' '{}' 2>/dev/null", script.string(),
                                            dejavu_sans_mono_path, path.string());
    const bool built = std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(path);
    // Runs after a failed build too, so only the font can remain.
    std::filesystem::remove(script);
    return built;
}

}  // namespace varlo::testing
