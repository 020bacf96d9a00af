/*
 * Assembles the UI's font definitions and hands them to the UiContext, and turns the font
 * setting's value into such an installation. A setting passes through a chain of checks: the path
 * must stay inside the fonts folder, the file must be readable, begin with a known signature and
 * open in FreeType, and finally rasterise inside install_fonts. A value that fails a check ends
 * with the built-in font installed and one console line returned.
 */
#include "ui/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>

#include "common/game_path.hpp"
#include "platform/file_io.hpp"
#include "ui/builtin_font.hpp"

namespace varlo::ui {

namespace {

// Read once: its character map does not change.
const FontData& builtin_font_data() {
    static const FontData data = [] {
        const std::span<const unsigned char> file = builtin_font_bytes();
        return FontData::of_file(std::make_shared<const std::vector<unsigned char>>(file.begin(), file.end()));
    }();
    return data;
}

// The span borrows the text's storage, so it is valid only as long as that text is.
std::span<const unsigned char> as_bytes(std::string_view text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};  // the same bytes
}

}  // namespace

bool install_fonts(UiContext& context, std::optional<UserFont> user_font) {
    FontDefinitions definitions = FontDefinitions::toolkit_defaults();
    definitions.font_data[std::string(builtin_font_key)] = builtin_font_data();
    std::vector<std::string> keys{std::string(builtin_font_key)};
    // This must run before the bytes are moved out below, and the answer is kept because it is
    // also the return value.
    const bool take_user_font = user_font && font_rasterises(user_font->bytes);
    if (take_user_font) {
        // The prefix keeps the keys apart: a file named "ibm plex mono" gets "custom ibm plex
        // mono" and doesn't replace the built-in entry.
        std::string key = "custom " + user_font->name;
        definitions.font_data[key] =
            FontData::of_file(std::make_shared<const std::vector<unsigned char>>(std::move(user_font->bytes)));
        keys.insert(keys.begin(), std::move(key));
    }
    for (const FontFamily family : font_families) {
        std::vector<std::string>& list = definitions.families[family];
        // Inserted before the toolkit's key, so a family reads for example "custom a.ttf", "ibm
        // plex mono", "proggy clean", and a glyph missing from one is sought in the next.
        list.insert(list.begin(), keys.begin(), keys.end());
    }
    context.set_fonts(std::move(definitions));
    return take_user_font;
}

bool has_font_signature(std::string_view bytes) {
    // The first signature needs its explicit length: it starts with a zero byte, so a view made
    // from the bare literal would be empty and every input would match.
    static constexpr std::array<std::string_view, 4> signatures{std::string_view("\0\1\0\0", 4), "true", "ttcf",
                                                                "OTTO"};
    return std::any_of(signatures.begin(), signatures.end(),
                       [&](std::string_view signature) { return bytes.starts_with(signature); });
}

bool freetype_opens(std::string_view bytes) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    const std::span<const unsigned char> data = as_bytes(bytes);
    const FT_Error error = FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face);
    // FreeType reads from the caller's bytes without copying them, so the face is closed while
    // they still exist, and before the library that owns it.
    if (error == 0) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return error == 0;
}

std::vector<std::string> update_font_setting(UiContext& context, AppliedFont& applied,
                                             const std::filesystem::path& fonts_folder, std::string_view value) {
    std::vector<std::string> lines;
    // A fresh AppliedFont holds an empty value, so an empty setting returns here without
    // installing anything.
    if (value == applied.value) return lines;
    // Recorded before the outcome is known, so a bad file is reported once and not read again
    // until the value changes.
    applied.value = value;
    if (value.empty()) {
        install_fonts(context, std::nullopt);
        return lines;
    }
    // The folder is where the player puts fonts; the licence belongs there.
    // Start-up reports a failure to write it.
    (void)write_font_licence_if_missing(fonts_folder);
    const std::filesystem::path path = fonts_folder / value;
    // The setting arrives in shared configs too, so it may only name a file
    // inside the fonts folder.
    Result<std::string> bytes = game_path_stays_inside(value)
                                    ? read_whole_file(path)
                                    : Result<std::string>(failure("it isn't a file of the fonts folder"));
    if (!bytes) {
        lines.push_back(fmt::format("can't read the font {}: {}: using ibm plex mono", path.string(), bytes.error()));
        install_fonts(context, std::nullopt);
        return lines;
    }
    // FreeType is asked first: a damaged file must never reach the atlas
    // builder, or the saved setting would break every start.
    if (has_font_signature(*bytes) && freetype_opens(*bytes)) {
        const std::span<const unsigned char> data = as_bytes(*bytes);
        if (install_fonts(context, UserFont{std::string(value), {data.begin(), data.end()}})) return lines;
    }
    lines.push_back(fmt::format("{} isn't a font file (.ttf / .otf): using ibm plex mono", value));
    install_fonts(context, std::nullopt);
    return lines;
}

}  // namespace varlo::ui
