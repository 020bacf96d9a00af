#pragma once

// The UI font built into the program, IBM Plex Mono Regular (TrueType,
// version 2.3), and its licence, which the program writes beside the
// player's own fonts so that it travels with every copy.
// Entry points: builtin_font_bytes, builtin_font_licence_text,
// write_font_licence_if_missing.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/result.hpp"

namespace varlo::ui {

// The name of the licence file in the data folder's fonts folder.
inline constexpr std::string_view font_licence_file_name = "ibm-plex-mono-license.txt";

// The font file's bytes, 133,796 of them; they live as long as the program.
std::span<const unsigned char> builtin_font_bytes();

// The licence (SIL Open Font License 1.1) as it comes with the font: 4456
// bytes, 93 lines, each ending in CR LF.
std::string_view builtin_font_licence_text();

// Writes the licence into `fonts_folder` (made when missing) as
// font_licence_file_name unless something of that name is already there,
// which is left untouched. The error is the system's text for the step that
// failed.
Status write_font_licence_if_missing(const std::filesystem::path& fonts_folder);

}  // namespace varlo::ui
