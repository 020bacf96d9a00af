/*
 * Builds a complete player model from its folder or returns the first failure. The animation table
 * is read first, then the three parts through one shared context that gathers their images, then
 * the scale is derived from the measured height. Renderer textures come last, so an earlier
 * failure creates none.
 */
#include "varlo/players/player_model_loader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "model/posing.hpp"
#include "varlo/players/animation_config.hpp"

namespace varlo {

namespace {

// One readable texture in any part is enough; surfaces without one do not fail the load.
bool any_surface_textured(const PlayerModel& model) {
    for (const PlayerPart* part : {&model.lower, &model.upper, &model.head}) {
        if (std::ranges::any_of(part->surface_textures, [](const auto& texture) { return texture.has_value(); })) {
            return true;
        }
    }
    return false;
}

}  // namespace

Result<PlayerModel> load_player_model(std::string_view name, std::string_view skin, const TextureCreator& create,
                                      GameFiles& files) {
    const std::string folder = fmt::format("models/players/{}", name);
    const std::optional<std::vector<std::uint8_t>> config_file =
        read_game_file(files, fmt::format("{}/animation.cfg", folder));
    if (!config_file) return failure("no animation.cfg");
    Result<AnimationConfig> config = parse_animation_config(*config_file);
    if (!config) return failure(config.error());

    PlayerModel model;
    model.name = std::string(name);
    model.footsteps = std::move(config->footsteps);
    model.animations = config->animations;

    // One context for the three parts, so their images share one list.
    PartLoadContext context{game_file_reader(files), folder, std::string(skin), {}, {}, {}, {}};
    const std::array<PlayerPart*, player_part_count> parts{&model.lower, &model.upper, &model.head};
    for (std::size_t part = 0; part < player_part_count; ++part) {
        Result<PlayerPart> loaded = load_player_part(context, part);
        // Reported before the result is checked, so refusals are also reported when the part
        // itself fails.
        report_refused_textures(files, context.allowance);
        if (!loaded) return failure(loaded.error());
        *parts[part] = std::move(*loaded);
    }
    if (!any_surface_textured(model)) return failure("none of the skin's textures could be read");
    model.image_parts = std::move(context.texture_parts);

    // Measured before the scale is set, because the measured range depends on it. A height of 40
    // gives 50.4 / 40 = 1.26, 56 gives 1, and 70 gives 61.6 / 70 = 0.88. The divisor is at least
    // 1, so a flat model does not divide by zero.
    const auto [lowest, height] = model_height_range(model);
    // fmax and fmin pass over a NaN: a model without a measurable height
    // is drawn at the smallest size.
    model.scale = std::fmin(std::fmax(height, player_min_height), player_max_height) / std::fmax(height, 1.0f);
    model.pivot_height = lowest;

    if (Status made = create_textures(create, context.textures, model.texture_ids); !made) {
        return failure(made.error());
    }
    return model;
}

float model_standing_height(const PlayerModel& model) { return model_height_range(model).second; }

}  // namespace varlo
