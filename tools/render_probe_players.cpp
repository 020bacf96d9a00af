/*
 * Turns a JSON scene description into draw data: posed models, boxes, shadows, hitbox lines, a
 * view matrix and a text report. Models load first, then the frames are played in array order
 * through one PlayerScene, so what an earlier frame did to a player carries into later ones. The
 * draw lists are built after that loop, from the pose requests and player inputs left by the last
 * frame. The keys "models", "frames" and each frame's "ms" are required; other keys have a
 * fallback or switch on an optional section.
 */
#include "tools/render_probe_players.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "render/textures.hpp"
#include "varlo/camera/beam_geometry.hpp"
#include "varlo/camera/view_camera.hpp"
#include "varlo/hitboxes/hitbox_lines.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/player_boxes.hpp"
#include "varlo/players/player_posing.hpp"
#include "varlo/players/player_scene.hpp"
#include "varlo/players/player_shadows.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace varlo {

namespace {

// T comes from the fallback unless it is spelled out, so integer fields name their narrow type and
// string fields name std::string; otherwise 0 would read as int and a literal as const char*. Only
// a missing key gives the fallback: a present value of the wrong type, null included, makes get
// throw. Numbers are cast without a range check, so 300 read as uint8_t becomes 44.
template <typename T>
T value_or(const nlohmann::json& json, const char* key, T fallback) {
    return json.contains(key) ? json.at(key).get<T>() : fallback;
}

// A present key must hold an array of at least three numbers; a shorter one throws instead of
// being padded.
Vec3 vec_or(const nlohmann::json& json, const char* key, Vec3 fallback) {
    if (!json.contains(key)) return fallback;
    const auto v = json.at(key).get<std::array<float, 3>>();
    return {v[0], v[1], v[2]};
}

// An empty object is a valid player: client 0 at the origin, standing on the ground, alive and not
// firing.
PlayerFrameInput read_player(const nlohmann::json& json) {
    PlayerFrameInput p;
    p.position = vec_or(json, "position", {});
    p.velocity = vec_or(json, "velocity", {});
    p.yaw = value_or(json, "yaw", 0.0f);
    p.pitch = value_or(json, "pitch", 0.0f);
    p.client = value_or<std::uint8_t>(json, "client", 0);
    p.forward_move = value_or<std::int8_t>(json, "forward", 0);
    p.side_move = value_or<std::int8_t>(json, "side", 0);
    p.knife_swings = value_or<std::uint8_t>(json, "knife_swings", 0);
    p.switch_phase = value_or<std::uint8_t>(json, "switch_phase", 0);
    p.crouched = value_or(json, "crouched", false);
    // This is the one flag that defaults to true, so a scene has to state when a player is
    // airborne.
    p.on_ground = value_or(json, "on_ground", true);
    p.firing = value_or(json, "firing", false);
    p.dead = value_or(json, "dead", false);
    p.weapon = value_or<std::uint8_t>(json, "weapon", 0);
    return p;
}

// The one-hour base keeps frame times clear of a default-constructed Instant: ms 0 maps to one
// hour past it, and ms 250 to one hour and 250 milliseconds.
Instant at_ms(std::int64_t ms) { return Instant{} + std::chrono::hours(1) + std::chrono::milliseconds(ms); }

}  // namespace

Matrix4 perspective_view(std::array<float, 3> eye, float yaw, float pitch, float fov, float aspect) {
    return view_projection({eye[0], eye[1], eye[2]}, yaw, pitch, fov, aspect);
}

// A model that fails to load ends the call with an error naming it, while malformed JSON surfaces
// as an exception. The world may be null: shadows are then skipped and the camera stays at the
// eye.
Result<ClientSceneDraws> client_scene_draws(Renderer& renderer, GameFiles& files, const nlohmann::json& scene,
                                            float aspect, const World* world) {
    ClientSceneDraws out;
    const TextureCreator create = [&renderer](const ImageView& image) { return add_texture(renderer, image); };
    const ReportLine print = [](std::string line) { fmt::print("{}\n", line); };
    PlayerModelList models;
    // An empty array is allowed and selects the box fallback further down.
    for (const auto& name : scene.at("models")) {
        Result<FoundModel> found = find_or_load_player_model(models, name.get<std::string>(), create, files);
        if (!found) return failure(fmt::format("player model {}: {}", name.get<std::string>(), found.error()));
    }
    const WeaponModels weapons = load_startup_weapon_models(create, files, print);
    ModelSlots slots;
    const std::uint8_t own = value_or<std::uint8_t>(scene, "own_client", 0);
    // With no "cvars" section this is an empty object, so each lookup below takes its own default.
    const nlohmann::json cvars = value_or(scene, "cvars", nlohmann::json::object());
    const FrameModelValues values = frame_model_values(
        value_or(cvars, "cg_swingspeed", 0.3f), value_or(cvars, "weapon_reload_lg", 50.0f),
        value_or(cvars, "cg_playerlean", 1.0f), value_or(cvars, "cg_enemybright", 0.0f),
        value_or(cvars, "cg_muzzleflash", 1.0f), value_or<std::string>(cvars, "cg_enemylowercolor", "ffffff"),
        value_or<std::string>(cvars, "cg_enemyuppercolor", "ffffff"),
        value_or<std::string>(cvars, "cg_enemyheadcolor", "ffffff"));

    // These live outside the frame loop so that state builds up from frame to frame; declaring
    // them inside would restart the animations each time.
    PlayerScene players;
    HitParticles particles;
    std::vector<PoseRequest> requests;
    std::vector<PlayerFrameInput> last_players;
    Instant now{};
    for (const auto& frame : scene.at("frames")) {
        now = at_ms(frame.at("ms").get<std::int64_t>());
        last_players.clear();
        for (const auto& p : value_or(frame, "players", nlohmann::json::array())) last_players.push_back(read_player(p));
        // Each entry is four numbers, client then position: [3, 10, 20, 30] removes the body of
        // client 3 at (10, 20, 30). The client passes through a float and must fit in 0 to 255.
        for (const auto& at : value_or(frame, "bodygone", nlohmann::json::array())) {
            const auto v = at.get<std::array<float, 4>>();
            remove_gone_body(players, static_cast<std::uint8_t>(v[0]), {v[1], v[2], v[3]}, particles, now);
        }
        // Dropping the previous frame's requests means that only the final frame is posed and
        // reported, though every frame advances the scene.
        requests.clear();
        forget_unseen_players(players, last_players);
        // The clock callback returns the frame's own time instead of reading a real clock, so
        // results depend on the scene's "ms" values and not on how fast the loop runs.
        animate_players(players, last_players, models, slots, own, values, now, [&] { return now; }, requests);
        animate_bodies(players, models, slots, own, now, requests);
    }
    for (const PoseRequest& r : requests) {
        if (r.kind == PoseKind::live) {
            const PlayerAnim& anim = players.players.at(r.client);
            out.report.push_back(fmt::format("player {} legs {} torso {}", r.client, anim.legs_animation,
                                             anim.torso_animation));
        } else {
            out.report.push_back(fmt::format("body {}", r.client));
        }
    }
    std::vector<ShadowCaster> casters;
    // Without models, living players are drawn as boxes and cast shadows from their raw position
    // and view yaw. With models, casters come only from the pose requests below, which use the
    // legs' yaw.
    if (models.empty()) {
        for (const PlayerFrameInput& p : last_players) {
            if (!p.dead) casters.push_back({p.position, p.yaw});
        }
        append_player_boxes(last_players, out.triangles);
    }
    for (const PoseRequest& r : requests) casters.push_back({r.position, r.legs_yaw});
    // Casters are gathered regardless, but shadows need both the section and a world to project
    // onto.
    if (scene.contains("shadows") && world != nullptr) {
        const nlohmann::json& s = scene.at("shadows");
        append_player_shadows(*world, casters, {value_or(s, "cg_shadowalpha", 1.0f), value_or(s, "cg_shadowscale", 1.0f)},
                              out.shadows);
    }
    std::vector<ModelDrawItem> items;
    pose_requests(requests, models, slots, own, weapons, values, items);
    if (scene.contains("gun")) {
        const nlohmann::json& g = scene.at("gun");
        FirstPersonGun gun;
        // Any nonzero value draws the gun.
        gun.draw_gun = value_or(g, "cg_drawgun", 1.0f) != 0.0f;
        gun.owner_present = true;
        gun.owner_weapon = value_or<std::uint8_t>(g, "weapon", 0);
        gun.owner_firing = value_or(g, "firing", false);
        gun.eye = vec_or(g, "eye", {});
        gun.yaw = value_or(g, "yaw", 0.0f);
        gun.pitch = value_or(g, "pitch", 0.0f);
        gun.offset = {value_or(g, "cg_gunx", 24.0f), value_or(g, "cg_guny", 12.0f), value_or(g, "cg_gunz", -9.0f)};
        // Shares the value derived from "cvars", so one setting governs the flash on the gun in
        // hand and on posed players.
        gun.muzzle_flash = values.muzzle_flash;
        std::vector<PosedBatch> batches = first_person_gun_batches(gun, weapons);
        // The gun has to join the list before frame_model_draws, which takes the items by move and
        // leaves the list unusable.
        merge_model_batches(items, batches, false);
    }
    out.models = frame_model_draws(std::move(items), value_or(cvars, "cg_darkbodies", 0.0f));
    if (scene.contains("hitboxes")) {
        const nlohmann::json& h = scene.at("hitboxes");
        std::vector<HitboxPlayer> boxes;
        // Dead players are passed along with their flag, leaving the choice to hitbox_lines.
        for (const PlayerFrameInput& p : last_players) boxes.push_back({p.position, p.client, p.crouched, p.dead});
        const std::string colour = value_or<std::string>(h, "cg_hitboxcolor", "ff3030");
        const std::string who = value_or<std::string>(h, "cg_hitboxplayers", "others");
        const std::string box_colour = value_or<std::string>(h, "cg_hitboxcollisioncolor", "30a0ff");
        HitboxSettings settings{value_or(h, "cg_drawhitboxes", 1.0f), colour,   value_or(h, "cg_hitboxalpha", 1.0f),
                                value_or(h, "cg_hitboxthickness", 1.0f), who, value_or(h, "cg_hitboxcollision", 0.0f),
                                box_colour};
        HitboxLines lines = hitbox_lines(boxes, own, settings);
        out.lines = std::move(lines.segments);
        out.line_width = lines.thickness;
    }
    if (scene.contains("camera")) {
        const nlohmann::json& c = scene.at("camera");
        const Vec3 eye = vec_or(c, "eye", {});
        const float yaw = value_or(c, "yaw", 0.0f), pitch = value_or(c, "pitch", 0.0f);
        // Third person needs the world to place the camera, so with a null world the request falls
        // back to the eye position.
        const bool third_person = value_or(c, "third_person", false) && world != nullptr;
        const Vec3 at = third_person ? third_person_camera(*world, eye, yaw, pitch, true) : eye;
        out.view_proj = view_projection(at, yaw, pitch, value_or(c, "fov", 90.0f), aspect);
    }
    return out;
}

}  // namespace varlo
