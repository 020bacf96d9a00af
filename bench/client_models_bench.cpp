// Loading the client's models from the free game data's archives as
// start-up does: sarge (animation.cfg, three parts, skins, images decoded,
// scale measured), the lightning gun and the gauntlet (gun, barrel or
// flash, images). Each iteration reads through the archives afresh; the
// textures go to a stand-in that only hands out ids, so the figures leave
// the GPU upload out. Counter: images (decoded per iteration).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "common/game_files.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"
#include "varlo/players/player_model_loader.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace {

namespace fs = std::filesystem;

struct GameData {
    GameData() {
        std::vector<fs::path> pk3s;
        for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
            const std::optional<fs::path> pk3 = varlo::testing::game_pk3(name);
            if (!pk3) return;
            pk3s.push_back(*pk3);
        }
        files = varlo::build_game_files(temp / "data", varlo::testing::make_classic_folder(temp / "classic", pk3s));
    }
    varlo::testing::TempFolder temp;
    std::optional<varlo::GameFiles> files;
};

GameData& game_data() {
    static GameData data;
    return data;
}

varlo::TextureCreator counting(std::size_t& count) {
    return [&count](const varlo::ImageView&) -> varlo::Result<varlo::TextureId> { return count++; };
}

const varlo::ReportLine ignore_lines = [](std::string) {};

void load_sarge(benchmark::State& state) {
    GameData& data = game_data();
    if (!data.files) {
        state.SkipWithError("the free game data is missing: set VARLO_TEST_DATA");
        return;
    }
    std::size_t images = 0;
    for (auto _ : state) {
        images = 0;
        varlo::Result<varlo::PlayerModel> model = varlo::load_player_model("sarge", "default", counting(images), *data.files);
        if (!model) state.SkipWithError(model.error().c_str());
        benchmark::DoNotOptimize(model);
    }
    state.counters["images"] = static_cast<double>(images);
}
BENCHMARK(load_sarge)->Unit(benchmark::kMillisecond);

void load_weapon(benchmark::State& state, const char* name) {
    GameData& data = game_data();
    if (!data.files) {
        state.SkipWithError("the free game data is missing: set VARLO_TEST_DATA");
        return;
    }
    std::size_t images = 0;
    for (auto _ : state) {
        images = 0;
        std::optional<varlo::WeaponModel> weapon =
            varlo::load_weapon_model(name, std::nullopt, counting(images), *data.files, ignore_lines);
        if (!weapon) state.SkipWithError("the weapon did not load");
        benchmark::DoNotOptimize(weapon);
    }
    state.counters["images"] = static_cast<double>(images);
}
BENCHMARK_CAPTURE(load_weapon, lightning, "lightning")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load_weapon, gauntlet, "gauntlet")->Unit(benchmark::kMillisecond);

}  // namespace
