#pragma once

// The two files of the built-in UI font as the build embedded them
// (cmake/embed_bytes.cmake writes their definitions): IBM Plex Mono Regular
// and its licence exactly as fetched. Used by ui/builtin_font.cpp only.

#include <span>

namespace varlo::ui::embedded {

std::span<const unsigned char> plex_mono_regular_file();
std::span<const unsigned char> plex_mono_licence_file();

}  // namespace varlo::ui::embedded
