// One frame of the client's players as the frame code runs it: 8 live
// players (running, turning, firing) and 8 bodies animated, posed and
// merged into the draw list, with the first-person gun. The models are
// generated MD3s of the free data's sarge and lightning gun's sizes: lower
// 280 vertices over 213 frames, upper 436 over 155, head 140, a 690-vertex
// gun and a 12-vertex flash. Each iteration moves the clock on 4 ms. Counters: draws and
// vertices (in the frame's draw list).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/md3.hpp"
#include "tests/support/md3_writer.hpp"
#include "varlo/players/player_posing.hpp"
#include "varlo/players/player_scene.hpp"

namespace {

using namespace varlo;

// A grid of `vertices` points whose frames sway, two surfaces (two
// textures), the named tags at the given heights.
Md3Model generated_part(std::int32_t frames, int vertices, const std::vector<std::pair<std::string, float>>& tags) {
    testing::Md3Spec spec;
    spec.frames = frames;
    // MD3 stores tags per frame, so every frame gets its full list, with the names in the same
    // order.
    for (std::int32_t f = 0; f < frames; ++f) {
        std::vector<testing::Md3TagSpec> frame_tags;
        for (const auto& [name, z] : tags) {
            // The twelve numbers are the origin, then three axes that form the identity. The
            // origin's x goes 0, 1, 2 and round again with the frame, so attached parts move
            // between frames.
            frame_tags.push_back({name, {static_cast<float>(f % 3), 0, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}});
        }
        spec.tags.push_back(std::move(frame_tags));
    }
    for (int s = 0; s < 2; ++s) {
        testing::Md3SurfaceSpec surface;
        surface.name = s == 0 ? "a" : "b";
        surface.shader = s == 0 ? "a.tga" : "b.tga";
        // Half of the points go to each surface: 436 vertices give two surfaces of 218. An odd
        // count would lose one.
        const int count = vertices / 2;
        for (int v = 0; v < count; ++v) surface.tex_coords.push_back({0.01f * static_cast<float>(v), 0.5f});
        // Each triangle shares two points with the one before, so n points make n - 2 triangles:
        // 138 for 140 points, 4 for the flash's 6.
        for (int v = 0; v + 2 < count; ++v) surface.triangles.push_back({v, v + 1, v + 2});
        // Vertices go frame by frame, each frame holding all points in the same order, so triangle
        // indices fit every frame. The lower part has 213 x 140 = 29,820 per surface.
        for (std::int32_t f = 0; f < frames; ++f) {
            for (int v = 0; v < count; ++v) {
                // Rows of 20 points, 16 apart, shifted by 0 to 6 with the frame: point 25 in frame
                // 8 has x = 5 * 16 + 1 = 81 and z = 16. The largest part stays far inside 16 bits.
                const auto x = static_cast<std::int16_t>((v % 20) * 16 + f % 7);
                const auto z = static_cast<std::int16_t>((v / 20) * 16);
                surface.vertices.push_back({{x, static_cast<std::int16_t>(s * 32), z},
                                            static_cast<std::uint16_t>(v * 37)});
            }
        }
        spec.surfaces.push_back(std::move(surface));
    }
    return *parse_md3(testing::write_md3(spec));
}

// Gives the model's two surfaces two texture slots in a row: first_texture 2 yields slots 2 and 3.
// It relies on generated_part making exactly two surfaces.
PlayerPart part(Md3Model model, std::size_t first_texture) {
    return PlayerPart{std::move(model), {first_texture, first_texture + 1}};
}

PlayerModelList generated_players() {
    PlayerModelList models(1);
    PlayerModel& m = models[0];
    m.name = "generated";
    // Lower, upper and head take slots 0-1, 2-3 and 4-5. image_parts and texture_ids below need
    // one entry for each of these six slots.
    m.lower = part(generated_part(213, 280, {{"tag_torso", 20}}), 0);
    m.upper = part(generated_part(155, 436, {{"tag_head", 20}, {"tag_weapon", 10}}), 2);
    m.head = part(generated_part(1, 140, {}), 4);
    // The animations lie end to end, six frames each: number 2 starts at frame 12.
    for (std::size_t i = 0; i < m.animations.size(); ++i) m.animations[i] = {i * 6, 6, 6, 15.0f};
    m.image_parts = {0, 0, 1, 1, 2, 2};
    m.texture_ids = {1, 2, 3, 4, 5, 6};
    return models;
}

WeaponModels generated_weapons() {
    WeaponModels weapons;
    WeaponModel gun;
    gun.parts.push_back(part(generated_part(1, 690, {{"tag_flash", 5}}), 0));
    gun.parts.push_back(part(generated_part(1, 12, {}), 2));
    // An index into gun.parts, so the flash has to stay the second part pushed.
    gun.flash = 1;
    gun.texture_ids = {10, 11, 12, 13};
    weapons.lightning_gun = std::move(gun);
    return weapons;
}

void animate_pose_and_merge_players(benchmark::State& state) {
    const PlayerModelList models = generated_players();
    const WeaponModels weapons = generated_weapons();
    const ModelSlots slots;
    const FrameModelValues values = frame_model_values(0.3f, 50, 1, 0, 1, "", "", "");
    // Kept across iterations, so after the first one the players are already known to the scene,
    // as in a running game.
    PlayerScene scene;
    std::vector<PlayerFrameInput> players(16);
    std::vector<PoseRequest> requests;
    std::vector<ModelDrawItem> draws;
    // Stepped by hand in the loop, so the animations advance 4 ms a frame however fast the
    // benchmark runs.
    Instant now = Instant{} + std::chrono::hours(1);
    std::int64_t frame = 0;
    std::size_t vertices = 0;
    for (auto _ : state) {
        now += std::chrono::milliseconds(4);
        ++frame;
        for (std::size_t i = 0; i < players.size(); ++i) {
            PlayerFrameInput& p = players[i];
            p.client = static_cast<std::uint8_t>(i + 1);
            p.position = {static_cast<float>(i) * 64, 0, 24};
            p.velocity = {300, 50, 0};
            // One degree further each frame, with the players 40 degrees apart: in frame 1, player
            // 3 faces (1 + 120) % 360 = 121.
            p.yaw = static_cast<float>((frame + static_cast<std::int64_t>(i) * 40) % 360);
            p.pitch = 10;
            p.on_ground = true;
            // Runs through -1, 0 and 1 over the players, so backward, standing and forward
            // movement all occur.
            p.forward_move = static_cast<std::int8_t>(i % 3) - 1;
            p.firing = i % 2 == 0;
            p.dead = i >= 8;
        }
        // clear() keeps the vectors' capacity, so later iterations reuse the memory of the first.
        requests.clear();
        draws.clear();
        forget_unseen_players(scene, players);
        animate_players(scene, players, models, slots, 0, values, now, [&] { return now; }, requests);
        // Adds its requests to those of the live players, so the single pose_requests call below
        // handles both.
        animate_bodies(scene, models, slots, 0, now, requests);
        pose_requests(requests, models, slots, 0, weapons, values, draws);
        FirstPersonGun gun;
        gun.owner_present = true;
        gun.owner_firing = true;
        gun.eye = {0, 0, 26};
        gun.yaw = 30;
        std::vector<PosedBatch> batches = first_person_gun_batches(gun, weapons);
        // The gun comes last, joining a draw list that already holds the posed players.
        merge_model_batches(draws, batches, false);
        // Counted afresh each time, so the counter reports one frame, the last, and not a sum over
        // all iterations.
        vertices = 0;
        for (const ModelDrawItem& d : draws) vertices += d.vertices.size();
        benchmark::DoNotOptimize(draws);
    }
    state.counters["draws"] = static_cast<double>(draws.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(animate_pose_and_merge_players)->Unit(benchmark::kMicrosecond);

}  // namespace
