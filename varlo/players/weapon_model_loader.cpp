/*
 * Reads a weapon's MD3 files into one WeaponModel whose parts share a single image list, then has
 * textures made from that list. read_weapon_model does the work and returns the first failure as
 * text; load_weapon_model turns that into a report line and an empty result. The two callers below
 * it choose names: one falls back to the default lightning gun, the other fills both start-up
 * weapons.
 */
#include "varlo/players/weapon_model_loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "common/text.hpp"
#include "model/game_file_reader.hpp"

namespace varlo {

namespace {

// Names are pasted into file paths, so slashes and dots must not pass. The ranges are spelled out
// to keep the test independent of the locale.
bool is_model_name(std::string_view name) {
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

Status check_model_name(std::string_view name) {
    if (is_model_name(name)) return {};
    return failure(fmt::format("'{}' isn't a model name (letters, digits, _ and - only)", name));
}

// The part's surfaces mapped to images through their own shader paths,
// each distinct path read once for the whole weapon.
PlayerPart textured_part(Md3Model model, WeaponModel& weapon, const GameFileReader& reader,
                         TextureAllowance& allowance) {
    PlayerPart part{std::move(model), {}};
    part.surface_textures.reserve(part.model.surfaces.size());
    for (const Md3Surface& surface : part.model.surfaces) {
        // A surface without a shader still gets an empty entry, because surface_textures must stay
        // in step with the model's surfaces.
        if (surface.shader.empty()) {
            part.surface_textures.emplace_back();
            continue;
        }
        // Paths differing only in letter case share one entry.
        std::string key = ascii_lower(surface.shader);
        if (const auto cached = weapon.texture_cache.find(key); cached != weapon.texture_cache.end()) {
            part.surface_textures.push_back(cached->second);
            continue;
        }
        std::optional<std::size_t> texture;
        if (std::optional<SkinImage> image = load_texture_with_fallback(surface.shader, reader, allowance)) {
            // The index is taken before the image is appended. Paths a, b, a on an empty weapon
            // give 0, 1, 0, and later parts continue the same numbering.
            texture = weapon.images.size();
            weapon.images.push_back(std::move(*image));
        }
        // Failures are cached as well, so an unreadable path is tried once and its surfaces stay
        // without a texture.
        weapon.texture_cache.emplace(std::move(key), texture);
        part.surface_textures.push_back(texture);
    }
    return part;
}

// The file parsed, none when it is missing; "{}: {}" when it does not parse.
Result<std::optional<Md3Model>> read_md3(GameFiles& files, const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, path);
    if (!bytes) return std::optional<Md3Model>{};
    Result<Md3Model> model = parse_md3(*bytes);
    if (!model) return failure(fmt::format("{}: {}", path, model.error()));
    return std::optional<Md3Model>{std::move(*model)};
}

// All names are checked and all models parsed before any image is read, so a bad file fails early.
// Textures are created last, from the images of all parts together.
Result<WeaponModel> read_weapon_model(std::string_view name, std::optional<std::string_view> flash,
                                      const TextureCreator& create, GameFiles& files) {
    if (Status checked = check_model_name(name); !checked) return failure(checked.error());
    if (flash) {
        if (Status checked = check_model_name(*flash); !checked) return failure(checked.error());
    }
    const std::string folder = fmt::format("models/weapons2/{}", name);
    const std::string gun_path = fmt::format("{}/{}.md3", folder, name);
    const std::string barrel_path = fmt::format("{}/{}_barrel.md3", folder, name);
    // For the gauntlet without a named flash this is models/weapons2/gauntlet/gauntlet_flash.md3;
    // a named flash replaces both the folder and the file name.
    const std::string flash_path = flash ? fmt::format("models/weapons2/{}/{}_flash.md3", *flash, *flash)
                                         : fmt::format("{}/{}_flash.md3", folder, name);

    Result<std::optional<Md3Model>> gun = read_md3(files, gun_path);
    if (!gun) return failure(gun.error());
    if (!*gun) return failure(fmt::format("no {}", gun_path));
    Result<std::optional<Md3Model>> barrel = read_md3(files, barrel_path);
    if (!barrel) return failure(barrel.error());
    Result<std::optional<Md3Model>> flash_model = read_md3(files, flash_path);
    if (!flash_model) return failure(flash_model.error());
    // A flash asked for by name must exist, whereas the weapon's own may be absent.
    if (!*flash_model && flash) return failure(fmt::format("no {}", flash_path));

    const GameFileReader reader = game_file_reader(files);
    WeaponModel weapon;
    // One allowance covers all parts, so it is reported once, after the last of them.
    TextureAllowance allowance;
    weapon.parts.push_back(textured_part(std::move(**gun), weapon, reader, allowance));
    if (*barrel) {
        // The index the part is about to take. The gun is always 0; the flash is 2 behind a barrel
        // and 1 without one.
        weapon.barrel = weapon.parts.size();
        weapon.parts.push_back(textured_part(std::move(**barrel), weapon, reader, allowance));
    }
    if (*flash_model) {
        weapon.flash = weapon.parts.size();
        weapon.parts.push_back(textured_part(std::move(**flash_model), weapon, reader, allowance));
    }
    report_refused_textures(files, allowance);
    // Some unreadable textures are tolerated; only a weapon left with no image at all fails.
    if (weapon.images.empty()) return failure("none of its textures could be read");
    if (Status made = create_textures(create, weapon.images, weapon.texture_ids); !made) {
        return failure(made.error());
    }
    return weapon;
}

}  // namespace

std::optional<WeaponModel> load_weapon_model(std::string_view name, std::optional<std::string_view> flash,
                                             const TextureCreator& create, GameFiles& files,
                                             const ReportLine& report) {
    Result<WeaponModel> weapon = read_weapon_model(name, flash, create, files);
    if (!weapon) {
        report(fmt::format("{} model: {}", name, weapon.error()));
        return std::nullopt;
    }
    return std::move(*weapon);
}

std::optional<WeaponModel> change_lightning_gun(std::string_view model, std::string_view flash,
                                                const TextureCreator& create, GameFiles& files,
                                                const ReportLine& report) {
    const std::optional<std::string_view> flash_name =
        flash.empty() ? std::nullopt : std::optional<std::string_view>(flash);
    // When this fails, load_weapon_model has already reported the cause, so the fallback line
    // follows it. A bad flash name alone also leads to the default model, even if the gun itself
    // would load.
    if (std::optional<WeaponModel> weapon = load_weapon_model(model, flash_name, create, files, report)) {
        report(fmt::format("lightning gun: {}{}", model, flash_name ? fmt::format(", flash {}", flash) : ""));
        return weapon;
    }
    report(fmt::format("lightning gun: using {} instead", default_lightning_model));
    return load_weapon_model(default_lightning_model, std::nullopt, create, files, report);
}

// The two loads are independent: if one fails, its member stays empty and the other is still
// tried.
WeaponModels load_startup_weapon_models(const TextureCreator& create, GameFiles& files, const ReportLine& report) {
    WeaponModels weapons;
    weapons.knife = load_weapon_model(knife_model_name, std::nullopt, create, files, report);
    weapons.lightning_gun = load_weapon_model(default_lightning_model, std::nullopt, create, files, report);
    return weapons;
}

}  // namespace varlo
