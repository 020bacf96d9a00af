/*
 * Loads one part of a player model and gives each of its surfaces a texture index. The model and
 * skin files are read and checked before the shared context changes. Each surface name is then
 * looked up in the skin, and the texture path found there goes through the context's cache. On a
 * cache miss, the fallback loader tries several file names and charges the decoded image to the
 * shared allowance. The weapon helper at the end works on the same per-surface index lists.
 */
#include "model/player_part.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "common/text.hpp"
#include "model/skin.hpp"
#include "platform/fatal.hpp"

namespace varlo {

// An index of 3 or more is a caller's mistake and goes to fatal before the array is read.
std::string_view player_part_name(std::size_t part) {
    static constexpr std::array<std::string_view, player_part_count> names{"lower", "upper", "head"};
    if (part >= names.size()) fatal(fmt::format("player part {} does not exist", part));
    return names[part];
}

Result<PlayerPart> load_player_part(PartLoadContext& context, std::size_t part) {
    const std::string_view name = player_part_name(part);
    const std::optional<std::vector<std::uint8_t>> md3 = context.reader(fmt::format("{}/{}.md3", context.folder, name));
    if (!md3) return failure(fmt::format("no {}.md3", name));
    Result<Md3Model> model = parse_md3(*md3);
    if (!model) return failure(fmt::format("{}.md3: {}", name, model.error()));

    // For part 2 and skin "bright" this asks for head_bright.skin in the model folder.
    const std::optional<std::vector<std::uint8_t>> skin_file =
        context.reader(fmt::format("{}/{}_{}.skin", context.folder, name, context.skin));
    if (!skin_file) return failure(fmt::format("no {}_{}.skin", name, context.skin));
    const SkinMap skin(parse_skin({reinterpret_cast<const char*>(skin_file->data()), skin_file->size()}));

    PlayerPart result;
    result.surface_textures.reserve(model->surfaces.size());
    for (const Md3Surface& surface : model->surfaces) {
        // The MD3 reader has already lower-cased the surface name. A surface the skin does not
        // name still gets an empty slot, which keeps surface_textures in step with the model's
        // surfaces.
        const auto entry = skin.find(surface.name);
        if (entry == skin.end()) {
            result.surface_textures.emplace_back();
            continue;
        }
        // The part is in the key, so two parts naming one path load separate images and each image
        // belongs to one part. Lower case serves the cache alone: the file is asked for in the
        // skin's own spelling.
        auto key = std::make_pair(part, ascii_lower(entry->second));
        if (const auto cached = context.texture_cache.find(key); cached != context.texture_cache.end()) {
            result.surface_textures.push_back(cached->second);
            continue;
        }
        std::optional<std::size_t> texture;
        if (std::optional<SkinImage> image =
                load_texture_with_fallback(entry->second, context.reader, context.allowance)) {
            // The index is taken before the push: with 4 textures loaded, the new one is number 4.
            // textures and texture_parts must grow together.
            texture = context.textures.size();
            context.textures.push_back(std::move(*image));
            context.texture_parts.push_back(part);
        }
        // A failed load is stored as none, so later surfaces of this part do not try the path
        // again.
        context.texture_cache.emplace(std::move(key), texture);
        result.surface_textures.push_back(texture);
    }
    // Moved last, because the loop above reads the model's surfaces.
    result.model = std::move(*model);
    return result;
}

std::optional<SkinImage> load_texture_with_fallback(std::string_view path, const GameFileReader& reader,
                                                    TextureAllowance& allowance) {
    // A path without a dot is its own stem, since rfind then gives npos and substr keeps it whole.
    const std::string_view stem = path.substr(0, path.rfind('.'));
    const std::array<std::string, 4> candidates{std::string(path), fmt::format("{}.tga", stem),
                                                fmt::format("{}.png", stem), fmt::format("{}.jpg", stem)};
    // A path named with ".tga" is its own second candidate: it is named once.
    const auto refuse = [&allowance](std::string line) {
        if (std::ranges::find(allowance.refusals, line) == allowance.refusals.end()) {
            allowance.refusals.push_back(std::move(line));
        }
    };
    for (const std::string& candidate : candidates) {
        const std::optional<std::vector<std::uint8_t>> bytes = reader(candidate);
        if (!bytes) continue;
        const std::optional<ImageSize> size = read_image_size(*bytes);
        if (!size) continue;
        const std::size_t decoded_bytes = std::size_t{size->width} * 4 * size->height;
        // The size is checked before decoding, so an image past the budget costs no decode. One
        // with too long a side skips this test and is left to decode_image, which gets the same
        // limit and supplies the refusal text.
        if (size->width <= max_skin_side && size->height <= max_skin_side && decoded_bytes > allowance.bytes_left) {
            refuse(fmt::format("{}: past the model's texture budget ({} bytes)", candidate, model_texture_budget));
            continue;
        }
        Result<SkinImage> image = decode_image(*bytes, max_skin_side);
        if (!image) {
            // A file that is no image is simply not this texture; one that
            // asks for more than it holds is named.
            if (image.error() != "not an image") refuse(fmt::format("{}: {}", candidate, image.error()));
            continue;
        }
        // bytes_left is unsigned: this relies on the budget check above and on the decoded size
        // matching the size read there.
        allowance.bytes_left -= image->rgba.size();
        return std::move(*image);
    }
    return std::nullopt;
}

// With gun textures {0, 1} and flash textures {1, 2}, texture 2 gives true and texture 1 false,
// because the first use outside the flash part ends the search. Surfaces without a texture match
// nothing.
bool is_flash_texture(std::span<const PlayerPart> parts, std::optional<std::size_t> flash, std::size_t texture) {
    if (!flash || *flash >= parts.size()) return false;
    bool in_flash = false;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (const std::optional<std::size_t>& used : parts[p].surface_textures) {
            if (used != texture) continue;
            if (p != *flash) return false;
            in_flash = true;
        }
    }
    return in_flash;
}

}  // namespace varlo
