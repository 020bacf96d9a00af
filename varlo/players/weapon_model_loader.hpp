#pragma once

// Weapon models from models/weapons2/<name>: the gun, its optional barrel
// and its muzzle flash (its own, or another weapon's named flash), their
// skin images and the renderer textures made for them. The client holds
// two: the knife's ("gauntlet") and the lightning gun's (cg_lgmodel with
// cg_lgflash), which change_lightning_gun reloads when those cvars change.
// Entry points: load_weapon_model, change_lightning_gun,
// load_startup_weapon_models.
//
// Failure texts, each reported as "{} model: {}" with the weapon's name:
// "'{}' isn't a model name (letters, digits, _ and - only)", "no {}" (the
// gun's or the named flash's path), "{}: {}" (a file's path, the MD3
// reader's text), "none of its textures could be read", the renderer's.

#include <optional>
#include <string_view>

#include "common/game_files.hpp"
#include "model/player_model.hpp"
#include "varlo/players/model_loading.hpp"

namespace varlo {

inline constexpr std::string_view knife_model_name = "gauntlet";
inline constexpr std::string_view default_lightning_model = "lightning";

// Without `flash` the weapon's own flash file, when there is one. On
// failure one line goes to `report` and nothing is kept but the textures
// already made.
std::optional<WeaponModel> load_weapon_model(std::string_view name, std::optional<std::string_view> flash,
                                             const TextureCreator& create, GameFiles& files,
                                             const ReportLine& report);

// The lightning gun after cg_lgmodel or cg_lgflash changed (an empty flash
// text: the gun's own): "lightning gun: {}{}" (", flash {}" when named) on
// success; on failure "lightning gun: using lightning instead" and the
// default model, loaded without a flash name, which may fail too.
std::optional<WeaponModel> change_lightning_gun(std::string_view model, std::string_view flash,
                                                const TextureCreator& create, GameFiles& files,
                                                const ReportLine& report);

struct WeaponModels {
    std::optional<WeaponModel> knife;
    std::optional<WeaponModel> lightning_gun;
};

// Start-up: the knife's and the default lightning gun's models, without
// flash names.
WeaponModels load_startup_weapon_models(const TextureCreator& create, GameFiles& files, const ReportLine& report);

}  // namespace varlo
