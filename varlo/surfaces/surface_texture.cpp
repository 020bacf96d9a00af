/*
 * Finds, checks and decodes the images a player names for floors, walls and sky.
 * load_surface_texture tries a fixed list of paths through the reader it is given and returns an
 * image or the reason for its failure. The two apply functions filter out blank names, call it
 * once per image and turn the outcome into one message. A sky is all or nothing: one bad face
 * discards the faces already loaded.
 */
#include "varlo/surfaces/surface_texture.hpp"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "common/text.hpp"
#include "model/image.hpp"

namespace varlo {
namespace {

constexpr std::array<std::string_view, 2> search_prefixes{"textures/", ""};
constexpr std::array<std::string_view, 4> search_extensions{"", ".png", ".tga", ".jpg"};

// Where the player keeps these images, as this system spells the path.
constexpr std::string_view textures_folder_text = ".varlo/textures";

// Expects backslashes already turned into slashes, since only '/' splits the name. A part must be
// exactly ".." to be refused: "a/../b" is, "a..b" is not.
bool leaves_the_game_files(std::string_view name) {
    if (name.starts_with('/') || name.find(':') != std::string_view::npos) return true;
    std::size_t start = 0;
    // start may equal the size, which gives the empty part after a final slash or of an empty
    // name; substr allows that position.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

Result<SurfaceImage> load_surface_texture(const GameFileReader& read, std::string_view name) {
    std::string clean(trim_white_space(name));
    std::replace(clean.begin(), clean.end(), '\\', '/');
    if (leaves_the_game_files(clean)) return failure(fmt::format("{} isn't a name inside the game's files", clean));
    for (std::string_view prefix : search_prefixes) {
        for (std::string_view extension : search_extensions) {
            std::string path = fmt::format("{}{}{}", prefix, clean, extension);
            std::optional<std::vector<std::uint8_t>> bytes = read(path);
            // Only a missing file moves the search on. The first one found decides the result, so
            // a broken textures/wall.png is an error even if wall.tga could be read.
            if (!bytes) continue;
            // The side cap is checked from the header, before a byte is
            // decoded.
            const std::optional<ImageSize> size = read_image_size(*bytes);
            if (!size) return failure(fmt::format("can't read {} as an image", path));
            if (size->width > max_surface_side || size->height > max_surface_side) {
                return failure(fmt::format("{} is {}x{}, too big (at most {} pixels a side)", path, size->width,
                                           size->height, max_surface_side));
            }
            Result<DecodedImage> image = decode_image(*bytes, max_surface_side);
            // This reason is recognised by its exact text, which must stay the same as the
            // decoder's; other decoding errors share the general message.
            if (!image && image.error() == "image data too short") return failure(fmt::format("{}: image data too short", path));
            if (!image) return failure(fmt::format("can't read {} as an image", path));
            return SurfaceImage{std::move(path), image->width, image->height, std::move(image->rgba)};
        }
    }
    return failure(
        fmt::format("no image called {} (a png, tga or jpg in your {} folder)", clean, textures_folder_text));
}

std::optional<SurfaceImage> apply_surface_texture(std::string_view label, std::string_view name,
                                                  const GameFileReader& read, std::vector<std::string>& messages) {
    if (trim_white_space(name).empty()) return std::nullopt;
    Result<SurfaceImage> image = load_surface_texture(read, name);
    if (!image) {
        messages.push_back(fmt::format("{}: {}, using the map's own look", label, image.error()));
        return std::nullopt;
    }
    // The message has to be built before the image is moved out below.
    messages.push_back(fmt::format("{}: loaded {} ({}x{})", label, image->path, image->width, image->height));
    return std::move(*image);
}

std::optional<SkyImages> apply_sky_texture(std::string_view name, const GameFileReader& read,
                                          std::vector<std::string>& messages) {
    const std::string_view trimmed = trim_white_space(name);
    if (trimmed.empty()) return std::nullopt;
    SkyImages sky;
    for (std::size_t i = 0; i < sky_face_suffixes.size(); ++i) {
        // The suffix goes before the extension: "night" looks for textures/night_rt, then
        // textures/night_rt.png.
        Result<SurfaceImage> face = load_surface_texture(read, fmt::format("{}_{}", trimmed, sky_face_suffixes[i]));
        if (!face) {
            messages.push_back(fmt::format("r_sky: {}, using no sky", face.error()));
            return std::nullopt;
        }
        // width() and height() read face 0, which is stored by the time i is 1, so the first face
        // sets the size for the other five.
        if (i > 0 && (face->width != sky.width() || face->height != sky.height())) {
            messages.push_back(fmt::format(
                "r_sky: the six sky images must be the same size, but {} is {}x{} and the first is {}x{}, using no sky",
                face->path, face->width, face->height, sky.width(), sky.height()));
            return std::nullopt;
        }
        sky.faces[i] = std::move(*face);
    }
    messages.push_back(fmt::format("r_sky: loaded {} ({}x{})", name, sky.width(), sky.height()));
    return sky;
}

}  // namespace varlo
