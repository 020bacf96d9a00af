#pragma once

// The player's own images for the map's floors, walls and sky: found among
// the game files (the data folder's textures folder first), checked and
// decoded. load_surface_texture finds one image; apply_surface_texture and
// apply_sky_texture turn a cvar's text into the image (or six) the renderer
// gets and the one console line that says how it went.
// Entry points: load_surface_texture, apply_surface_texture, apply_sky_texture.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/game_file_reader.hpp"
#include "platform/result.hpp"

namespace varlo {

struct SurfaceImage {
    std::string path;  // where it was found in the game files
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4, rows from the top
};

inline constexpr std::uint32_t max_surface_side = 2048;
inline constexpr std::array<std::string_view, 6> sky_face_suffixes{"rt", "bk", "lf", "ft", "up", "dn"};

// The image the name designates, or the reason there is none. Names that
// could leave the game's file tree are refused before anything is read.
Result<SurfaceImage> load_surface_texture(const GameFileReader& read, std::string_view name);

// For `r_floortexture` and `r_walltexture` (the label): none and no message
// for a blank name; otherwise the image or none, with one message appended.
std::optional<SurfaceImage> apply_surface_texture(std::string_view label, std::string_view name,
                                                  const GameFileReader& read, std::vector<std::string>& messages);

// The six faces of a sky, in sky_face_suffixes order, all of one size.
struct SkyImages {
    std::array<SurfaceImage, 6> faces;
    std::uint32_t width() const { return faces[0].width; }
    std::uint32_t height() const { return faces[0].height; }
};

// For `r_sky`: none (the sky cleared) for a blank name, silently, or when a
// face fails, with a message; else the faces, with the loaded message.
std::optional<SkyImages> apply_sky_texture(std::string_view name, const GameFileReader& read,
                                          std::vector<std::string>& messages);

}  // namespace varlo
