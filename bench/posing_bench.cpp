// A frame's posing for a full server's worth of players: 16 sarge models
// mid-animation (blending two frames at fraction 0.5, each facing its own
// way) and 16 lightning guns on their hands, from the free game data's
// pak0.pk3. Counter: vertices (posed per frame). Only the output lists
// allocate.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "common/game_files.hpp"
#include "model/posing.hpp"
#include "tests/support/test_data.hpp"

namespace {

struct Loaded {
    varlo::PlayerModel player;
    varlo::WeaponModel gun;
};

std::optional<Loaded> load_models() {
    const std::optional<std::filesystem::path> pk3 = varlo::testing::game_pk3("pak0.pk3");
    if (!pk3) return std::nullopt;
    std::optional<varlo::ArchiveSource> archive = varlo::open_archive_source(*pk3);
    if (!archive) return std::nullopt;
    varlo::GameFiles files;
    files.sources.emplace_back(std::move(*archive));
    const varlo::GameFileReader reader = varlo::game_file_reader(files);

    Loaded loaded;
    varlo::PartLoadContext context{reader, "models/players/sarge", "default", {}, {}, {}, {}};
    for (varlo::PlayerPart* part : {&loaded.player.lower, &loaded.player.upper, &loaded.player.head}) {
        varlo::Result<varlo::PlayerPart> result =
            varlo::load_player_part(context, static_cast<std::size_t>(part - &loaded.player.lower));
        if (!result) return std::nullopt;
        *part = std::move(*result);
    }
    for (const char* path : {"models/weapons2/lightning/lightning.md3", "models/weapons2/lightning/lightning_flash.md3"}) {
        const std::optional<std::vector<std::uint8_t>> bytes = reader(path);
        if (!bytes) return std::nullopt;
        varlo::Result<varlo::Md3Model> model = varlo::parse_md3(*bytes);
        if (!model) return std::nullopt;
        std::vector<std::optional<std::size_t>> textures(model->surfaces.size(), std::size_t{0});
        loaded.gun.parts.push_back({std::move(*model), std::move(textures)});
    }
    loaded.gun.flash = 1;
    return loaded;
}

void pose_sixteen_players(benchmark::State& state) {
    const std::optional<Loaded> loaded = load_models();
    if (!loaded) {
        state.SkipWithError("the free game data is missing: set VARLO_TEST_DATA");
        return;
    }
    std::vector<varlo::PlayerPose> poses(16);
    for (std::size_t i = 0; i < poses.size(); ++i) {
        varlo::PlayerPose& pose = poses[i];
        const float turn = static_cast<float>(i) * 22.5f;
        pose.legs = {172 + i % 8, 173 + i % 8, 0.5f};
        pose.torso = {151, 152, 0.5f};
        pose.origin = {static_cast<float>(i) * 64.0f, 0.0f, 24.0f};
        pose.legs_yaw = turn;
        pose.torso_yaw = turn + 10.0f;
        pose.head_yaw = turn + 20.0f;
        pose.torso_pitch = 10.0f;
        pose.head_pitch = 30.0f;
    }
    std::size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (const varlo::PlayerPose& pose : poses) {
            std::vector<varlo::ModelBatch> player = varlo::pose_player(loaded->player, pose);
            const std::optional<varlo::Orientation> hand = varlo::weapon_orientation(loaded->player, pose);
            std::vector<varlo::ModelBatch> gun =
                hand ? varlo::pose_weapon(loaded->gun, *hand, 0.0f, true) : std::vector<varlo::ModelBatch>{};
            for (const auto* batches : {&player, &gun}) {
                for (const varlo::ModelBatch& batch : *batches) vertices += batch.vertices.size();
            }
            benchmark::DoNotOptimize(player);
            benchmark::DoNotOptimize(gun);
        }
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(pose_sixteen_players)->Unit(benchmark::kMicrosecond);

}  // namespace
