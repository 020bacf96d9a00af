/*
 * Fills the list of player models, at start-up from fixed names and later on request. Both ways
 * load the default skin first, which must succeed, then try the bright skin, which the model owns
 * when it loads. Callers keep indexes, since an append may move the models in memory and leave
 * pointers to them dangling.
 */
#include "varlo/players/model_list.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "common/numeric.hpp"
#include "common/text.hpp"
#include "varlo/players/player_model_loader.hpp"

namespace varlo {

Result<FoundModel> find_or_load_player_model(PlayerModelList& models, std::string_view name,
                                             const TextureCreator& create, GameFiles& files) {
    const std::string wanted = ascii_lower(name);
    for (std::size_t i = 0; i < models.size(); ++i) {
        if (ascii_lower(models[i].name) == wanted) return FoundModel{i, false};
    }
    // The loader gets the name as given; the lowered copy serves the comparison alone.
    Result<PlayerModel> model = load_player_model(name, "default", create, files);
    if (!model) return failure(model.error());
    if (Result<PlayerModel> bright = load_player_model(name, "bright", create, files)) {
        model->bright = std::make_unique<PlayerModel>(std::move(*bright));
    }
    models.push_back(std::move(*model));
    return FoundModel{models.size() - 1, true};
}

void load_startup_player_models(PlayerModelList& models, const TextureCreator& create, GameFiles& files,
                                const ReportLine& report) {
    for (const std::string_view name : startup_player_models) {
        Result<PlayerModel> model = load_player_model(name, "default", create, files);
        if (!model) {
            report(fmt::format("player model {}: {}", name, model.error()));
            // A failed name leaves no gap: on an empty list, if the first fails and the second
            // loads, the second becomes model 0.
            continue;
        }
        const auto tall = saturating_cast<std::int64_t>(std::round(model_standing_height(*model)));
        report(fmt::format("player model {} loaded ({} units tall)", name, tall));
        if (Result<PlayerModel> bright = load_player_model(name, "bright", create, files)) {
            model->bright = std::make_unique<PlayerModel>(std::move(*bright));
        } else {
            report(fmt::format("player model {}: no bright skin ({})", name, bright.error()));
        }
        models.push_back(std::move(*model));
    }
}

}  // namespace varlo
