#pragma once

// The loaded models the client draws players and their weapons with: a
// PlayerModel is one player model folder loaded for one skin (its three
// parts, animation table, measured scale and the renderer textures made
// for its images); a WeaponModel is one weapon folder's gun with its
// optional barrel and muzzle flash. Posing reads them (model/posing.hpp);
// the client's loaders fill them. Plain records: nothing here reads files.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/animation.hpp"
#include "model/player_part.hpp"

namespace varlo {

inline constexpr std::size_t player_animation_count = 25;

// One player model for one skin. Owned by the client's model list, moved,
// never shared.
struct PlayerModel {
    std::string name;  // the folder name under models/players, as asked for
    PlayerPart lower;
    PlayerPart upper;
    PlayerPart head;
    std::string footsteps = "normal";  // ASCII lower case
    std::array<Animation, player_animation_count> animations{};
    // For each decoded skin image, the part (0 lower, 1 upper, 2 head) it
    // was loaded for: bright skins are coloured per part.
    std::vector<std::size_t> image_parts;
    // Posing scales the model about its foot level (the lowest z of the
    // standing pose at scale 1); 1 and 0 while measuring.
    float scale = 1.0f;
    float pivot_height = 0.0f;
    // The renderer's TextureId of each image, in image order: a part's
    // surface texture index i draws with texture_ids[i].
    std::vector<std::size_t> texture_ids;
    // The same model loaded with the skin "bright", when that skin loads.
    std::unique_ptr<PlayerModel> bright;
};

// Part 0 is the gun itself; barrel and flash index parts when present.
struct WeaponModel {
    std::vector<PlayerPart> parts;
    std::optional<std::size_t> barrel;
    std::optional<std::size_t> flash;
    // The decoded skin images (a part's surface texture indexes them) and
    // what each lower-cased shader path gave, so each path is read once.
    std::vector<SkinImage> images;
    std::map<std::string, std::optional<std::size_t>> texture_cache;
    std::vector<std::size_t> texture_ids;  // the renderer's TextureId per image
};

}  // namespace varlo
