#pragma once

// The UI's fonts: IBM Plex Mono (built in) first in both families, the
// player's own font file in front of it when there is one, the toolkit's
// font behind them; and the handling of the setting that names the
// player's font file (cg_font), with its console lines.
// Entry points: install_fonts, update_font_setting.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit.hpp"

namespace varlo::ui {

inline constexpr std::string_view builtin_font_key = "ibm plex mono";

struct UserFont {
    std::string name;  // the setting's value as typed; the key is "custom " + name
    std::vector<unsigned char> bytes;
};

// Installs the toolkit's default definitions with "ibm plex mono" and, when
// given, "custom NAME" at the front of both families. A user font that
// FreeType cannot build an atlas from is left out; the result says whether
// the user font was installed.
bool install_fonts(UiContext& context, std::optional<UserFont> user_font);

// Whether the bytes begin with a TrueType or OpenType signature: 00 01 00 00,
// "true", "ttcf" or "OTTO".
bool has_font_signature(std::string_view bytes);

// Whether FreeType opens face 0 of the bytes (FT_New_Memory_Face).
bool freetype_opens(std::string_view bytes);

// The value of the font setting last applied.
struct AppliedFont {
    std::string value;
};

// Applies the font setting's value unless it is the one last applied: an
// empty value means the built-in font; otherwise the file of that name in
// `fonts_folder` is read and installed when it is a font, else the built-in
// font is installed and the problem is one of the returned console lines.
// Either way the value then counts as applied. The built-in font's licence
// is written into `fonts_folder` when missing.
std::vector<std::string> update_font_setting(UiContext& context, AppliedFont& applied,
                                             const std::filesystem::path& fonts_folder, std::string_view value);

}  // namespace varlo::ui
