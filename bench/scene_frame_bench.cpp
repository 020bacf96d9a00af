// The client's per-frame drawing work on the CPU, step by step, on the
// test harness's fake renderer (no GPU wait): the free data's pul1duel-oa,
// 8 other players in view in front of the local player (generated MD3
// models and guns loaded, so animation, posing and merging run), the
// player's own shadow and the first-person gun.
// - other_players: the drawn players built from the local game.
// - player_models: model slots, animation, bodies, posing and merging.
// - shadows: the nine shadow casters cut into the map's brushes.
// - scene_rest: the camera, the own body, the gun, the model draws, the
//   hitbox lines and the scene call (shadows off), from a copy of one
//   frame's posed items.
// - whole_frame_drawing: the four together.
// - feedback_sounds: the sound step with the 8 players running 4 ms further
//   each frame (footstep floor traces, no sound output).
// - beams_sparks_labels: all 8 firing (their beams swept through the map
//   against the others), 256 sparks drawn, the crosshair and head labels
//   of the 8 with snapshot items, and the hit feedback of the HUD step.
// Skipped when the free game data is missing.

#include <chrono>
#include <cmath>

#include <benchmark/benchmark.h>

#include "common/cvar.hpp"
#include "tests/support/game_data_map.hpp"
#include "tests/varlo/harness/client_harness.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/view/camera_view.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/hud/feedback_sounds.hpp"
#include "varlo/hud/hit_feedback_step.hpp"
#include "varlo/view/lightning_beams.hpp"
#include "varlo/hud/target_labels.hpp"
#include "varlo/interpolation/other_players.hpp"
#include "varlo/view/player_models_step.hpp"
#include "varlo/view/scene_building.hpp"
#include "world/bsp.hpp"

namespace {

using namespace varlo;

constexpr Vec3 spawn{-560, -208, 88};
constexpr float spawn_yaw = 45;

struct DrawingFrame {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app;

    bool start() {
        const auto bytes = testing::game_data_map_bytes("pak6-patch088.pk3", "pul1duel-oa");
        if (!bytes) return false;
        testing::write_weapon_folder(harness.data_folder(), "lightning", false, true);
        testing::write_weapon_folder(harness.data_folder(), "gauntlet", true, false);
        testing::write_player_folder(harness.data_folder(), {"keel"});
        app = harness.started();
        if (!app) return false;
        auto world = load_bsp("pul1duel-oa", *bytes);
        if (!world) return false;
        app->game->world = std::move(*world);
        app->surfaces.shadow_texture = TextureId{0};
        app->game_view = true;  // the renderer's frame is never opened here
        set_cvar(app->console, *find_cvar(app->console, "cg_drawhitboxes"), "1");
        app->game->players.resize(9);
        app->game->players[0]->move.origin = spawn;
        app->view_yaw = spawn_yaw;
        const float s = std::sqrt(0.5f);
        for (std::size_t i = 1; i <= 8; ++i) {
            Player& p = app->game->players[i].emplace();
            const float ahead = 80.0f + 40.0f * static_cast<float>(i);
            const float across = (static_cast<float>(i % 3) - 1.0f) * 60.0f;
            p.move.origin = {spawn.x + ahead * s - across * s, spawn.y + ahead * s + across * s, spawn.z};
            p.move.velocity = {300, 40, 0};
            p.move.on_ground = true;
            p.last_cmd.yaw = 225;
            p.last_cmd.forward = 127;
            p.last_cmd.attack = i % 2 == 0;
        }
        app->frame_start = harness.clock.now();
        other_players_step(*app);
        player_models_step(*app);
        camera_view_step(*app);
        return scene_building_step(*app).has_value();
    }
    void next_instant() {
        harness.clock.advance(std::chrono::milliseconds(4));
        app->frame_start = harness.clock.now();
    }
};

template <typename Step>
void run(benchmark::State& state, Step&& step) {
    DrawingFrame frame;
    if (!frame.start()) {
        state.SkipWithError("needs the free game data (pak6-patch088.pk3)");
        return;
    }
    for (auto _ : state) {
        frame.next_instant();
        step(*frame.app);
    }
    state.counters["drawn"] = static_cast<double>(frame.app->viewed_players.drawn_players.size());
    const std::optional<testing::RecordedScene>& scene = frame.harness.display.last_scene;
    state.counters["model_draws"] = scene ? static_cast<double>(scene->models.size()) : 0.0;
    state.counters["casters"] = static_cast<double>(frame.app->frame_models.shadow_casters.size());
}

void other_players(benchmark::State& state) { run(state, [](ClientApp& app) { other_players_step(app); }); }
BENCHMARK(other_players)->Unit(benchmark::kMicrosecond);

void player_models(benchmark::State& state) {
    run(state, [](ClientApp& app) {
        player_models_step(app);
        // The next frame's model list starts from the posed items again.
        benchmark::DoNotOptimize(app.frame_models.items);
    });
}
BENCHMARK(player_models)->Unit(benchmark::kMicrosecond);

void shadows(benchmark::State& state) {
    std::size_t vertices = 0;
    run(state, [&](ClientApp& app) {
        std::vector<DecalVertex> out;
        append_player_shadows(app.game->world, app.frame_models.shadow_casters, {1, 1}, out);
        vertices = out.size();
        benchmark::DoNotOptimize(out);
    });
    state.counters["shadow_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(shadows)->Unit(benchmark::kMicrosecond);

void scene_rest(benchmark::State& state) {
    std::optional<std::vector<ModelDrawItem>> posed;
    std::vector<ShadowCaster> casters;
    run(state, [&](ClientApp& app) {
        set_cvar(app.console, app.cvars.cg_shadows, "0");
        // The scene consumes the posed items: a copy of one frame's each time.
        if (!posed) {
            player_models_step(app);
            posed = app.frame_models.items;
            casters = app.frame_models.shadow_casters;
        }
        app.frame_models.items = *posed;
        app.frame_models.shadow_casters = casters;
        camera_view_step(app);
        benchmark::DoNotOptimize(scene_building_step(app));
    });
}
BENCHMARK(scene_rest)->Unit(benchmark::kMicrosecond);

void whole_frame_drawing(benchmark::State& state) {
    run(state, [](ClientApp& app) {
        other_players_step(app);
        player_models_step(app);
        camera_view_step(app);
        benchmark::DoNotOptimize(scene_building_step(app));
    });
}
BENCHMARK(whole_frame_drawing)->Unit(benchmark::kMicrosecond);

void feedback_sounds(benchmark::State& state) {
    run(state, [](ClientApp& app) {
        app.frame_dt = std::chrono::milliseconds(4);
        for (EntityState& player : app.viewed_players.other_players) player.origin = player.origin + player.velocity * 0.004f;
        feedback_sounds_step(app);
        benchmark::DoNotOptimize(app.feedback_sounds.players);
    });
}
BENCHMARK(feedback_sounds)->Unit(benchmark::kMicrosecond);
void beams_sparks_labels(benchmark::State& state) {
    bool prepared = false;
    std::size_t triangles = 0;
    run(state, [&](ClientApp& app) {
        if (!prepared) {
            for (EntityState& e : app.viewed_players.drawn_players) {
                e.firing = true;
                app.server_view.items.push_back({e.slot, 100, 50});
            }
            app.situation.in_game = true;
            prepared = true;
        }
        if (app.beams.sparks.particles.size() < max_hit_particles) {
            add_hit_particles(app.beams.sparks, spawn, {1, 0, 0}, 64, app.frame_start);
        }
        app.frame_models.dynamic_triangles.clear();
        lightning_beams_step(app);
        HudState hud;
        hit_feedback_step(app, hud);
        target_info_step(app, hud);
        triangles = app.frame_models.dynamic_triangles.size();
        benchmark::DoNotOptimize(hud);
    });
    state.counters["dynamic_vertices"] = static_cast<double>(triangles);
}
BENCHMARK(beams_sparks_labels)->Unit(benchmark::kMicrosecond);

}  // namespace
