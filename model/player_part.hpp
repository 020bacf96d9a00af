#pragma once

// Model parts with their skins: load_player_part reads one part (lower,
// upper or head) of a player model folder for one skin, through the caller's
// GameFileReader only, and loads the textures its skin names into the
// model's shared texture list, once per part and texture (the cache).
// load_texture_with_fallback finds a texture whatever image format it was
// saved in; is_flash_texture tells the muzzle flash's own textures apart.
//
// Failure texts of load_player_part: "no {}.md3" (part name),
// "{}.md3: {}" (part name, the MD3 reader's text), "no {}_{}.skin"
// (part name, skin). A texture that cannot be read or decoded is no error:
// its surfaces have no texture. Skins are bounded: at most max_skin_side
// pixels a side, and one model's textures together within
// model_texture_budget decoded bytes; a texture refused for its size is
// named in the allowance's refusals ("{path}: {decoder's text}", or
// "{path}: past the model's texture budget ({} bytes)").

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/game_file_reader.hpp"
#include "model/image.hpp"
#include "model/md3.hpp"
#include "platform/result.hpp"

namespace varlo {

using SkinImage = DecodedImage;

// The free data's largest skin is 1024 pixels a side; twice that leaves
// room for finer skins while an image's decoded size stays 16 MiB.
inline constexpr std::uint32_t max_skin_side = 2048;
// What one model's textures may take decoded, all together: four skins of
// the largest side.
inline constexpr std::size_t model_texture_budget = std::size_t{64} << 20;

// What is left of one model's texture budget, and the lines naming the
// textures refused for their size.
struct TextureAllowance {
    std::size_t bytes_left = model_texture_budget;
    std::vector<std::string> refusals;
};

struct PlayerPart {
    Md3Model model;
    // Per surface of `model`, in order: its texture's index in the model's
    // texture list, or none (the surface is not drawn).
    std::vector<std::optional<std::size_t>> surface_textures;
};

// Part indexes and their names: 0 "lower", 1 "upper", 2 "head".
inline constexpr std::size_t player_part_count = 3;
std::string_view player_part_name(std::size_t part);

// What the loads of the three parts of one model and skin share.
struct PartLoadContext {
    GameFileReader reader;
    std::string folder;  // the model folder, without a trailing '/'
    std::string skin;    // "default", "bright", ...
    // (part index, lower-cased texture path) -> the texture tried, or none
    // when it failed: no texture is tried twice for one part.
    std::map<std::pair<std::size_t, std::string>, std::optional<std::size_t>> texture_cache;
    std::vector<SkinImage> textures;
    std::vector<std::size_t> texture_parts;  // parallel to textures: the part that loaded each
    TextureAllowance allowance;
};

// `part` is 0, 1 or 2. On failure nothing of the part is kept; textures that
// earlier parts appended stay in the context.
Result<PlayerPart> load_player_part(PartLoadContext& context, std::size_t part);

// The image at `path`, else at its stem (the path before its last '.') with
// ".tga", ".png", ".jpg": the first candidate that reads and decodes within
// the allowance wins, and its bytes are taken from the allowance.
std::optional<SkinImage> load_texture_with_fallback(std::string_view path, const GameFileReader& reader,
                                                    TextureAllowance& allowance);

// Whether a weapon's texture belongs to its flash part alone: false without
// a flash part, else true exactly when a surface of the flash part has the
// texture and no surface of any other part has it.
bool is_flash_texture(std::span<const PlayerPart> parts, std::optional<std::size_t> flash, std::size_t texture);

}  // namespace varlo
