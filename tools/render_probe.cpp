// Test-only probe of the renderer: draws a scene described in JSON into an
// offscreen window and writes the last frame's capture as PNG.
//   render_probe SCENE.json OUT.png
// Scene keys: "size" [w, h] (window and renderer), "frames" (default 2),
// "clear" [r, g, b, a] (default opaque black), "resize_to" [w, h] (applied
// before the first frame). The 3D scene: "game" (a folder holding baseq3
// with the pk3s), "map" (a map name of it, or "square" for the built-in
// world; absent: no static mesh), "view_proj" (16 floats, column by column),
// "vertex_light" (bool), "floor_tint" and "wall_tint" (three floats),
// "texture_scale", "floor_image" and "wall_image" (game paths), "sky" (six
// image paths: +x, +y, -x, -y, up, down, all of one size), "sky_tint",
// "shadows" {"image": path, "vertices": [[x, y, z, u, v, alpha] ...]},
// "lines" [[r, g, b, a, x0, y0, z0, x1, y1, z1] ...], "line_width", and
// "post" (true: the post pass before the capture). The UI over the scene,
// drawn through the toolkit adapter and the UI pass before the post pass:
// "ui" {"ppp": pixels per point, "rects": [{"rect": [x, y, w, h] points,
// "colour": [r, g, b, a] straight, "clip": [x0, y0, x1, y1] points}],
// "text": [{"at": [x, y], "text": "..."}], "font": a value of the font
// setting (a file of the data folder's fonts folder under HOME; "" for the
// built-in font; absent: the toolkit's own font), "prompt": a label for the
// menus' prompt line along the bottom, "reveal": {"duration", "lead",
// "elapsed"} seconds of a scrambled reveal over the texts and the prompt}.
// Prints the font setting's console lines after the window is made, and
// one `shown "TEXT"` line per text the captured frame submitted, as drawn.
// "models": a list of
// {"player": folder, "skin" (default "default"), or "weapon": folder;
// "origin"; the pose angles "legs_yaw", "torso_yaw", "head_yaw",
// "head_pitch", "torso_pitch", "legs_roll", "legs_pitch" (a weapon turns
// by legs_yaw, legs_pitch, legs_roll); "legs" and "torso" [old, new,
// fraction]; "scale" and "pivot_height" (default 1 and 0); "spin",
// "flashing"; "bright" [r, g, b] or absent; "darkness"; "outline"}, with
// "outline_width" in pixels. A weapon folder F holds F/N.md3 with optional
// F/N_barrel.md3 and F/N_flash.md3 (N its last name); its surfaces use the
// images their shaders name, the flash's drawn additive. "client_player":
// name (with "skin") and "client_weapon": name (with "flash": a flash
// name) load through the client's own loaders instead, the player at its
// measured scale; their report lines are printed. Prints
// "mesh N vertices, L lightmap pages" for a map, "resize W H ok|error TEXT"
// for a resize, then "frame N gpu MS|absent" per frame. SDL_VIDEODRIVER
// defaults to offscreen.
// "client_scene" {"models": player model names (the first is everyone's),
// "own_client", "cvars" {cg_swingspeed, weapon_reload_lg, cg_playerlean,
// cg_enemybright, cg_muzzleflash, cg_enemy*color, cg_darkbodies}, "frames":
// [{"ms", "players": [{client, position, velocity, yaw, pitch, forward,
// side, knife_swings, switch_phase, crouched, on_ground (default true),
// firing, dead, weapon}], "bodygone": [[client, x, y, z]]}], "gun" {eye, yaw, pitch,
// cg_gunx/y/z, cg_drawgun, weapon, firing}, "hitboxes" {the cg_hitbox*
// cvars, cg_drawhitboxes default 1}, "camera" {eye, yaw, pitch, fov}} runs
// the client's frame code over the frames and draws what the last leaves,
// printing "player N legs L torso T" and "body N" per pose; with "shadows"
// {cg_shadowalpha, cg_shadowscale} the figures' shadows on the scene's map
// replace the scene's own "shadows" vertices (its image is the shadow's);
// "models" empty draws the players as boxes; "camera" {"third_person":
// true} pulls the camera back from the eye as the client does.
// "preview" {"view_proj", "models" (as the scene's, needing "game"), "clear"
// (default the menu's grey 0.07, 0.07, 0.07, 1)} draws the model preview
// after each present and writes its last image beside the output as
// OUT-preview.png (OUT being the output's name without ".png"); the UI
// shows it as an image at "ui" {"preview_at": [x, y, w, h] points}, one
// frame late as in the client, so its first frame has none.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <stb/stb_image_write.h>
#include <nlohmann/json.hpp>

#include "common/data_folder.hpp"
#include "common/game_files.hpp"
#include "model/image.hpp"
#include "model/player_part.hpp"
#include "model/posing.hpp"
#include "platform/sdl/window.hpp"
#include "render/post_pass.hpp"
#include "render/preview.hpp"
#include "render/renderer.hpp"
#include "render/scene.hpp"
#include "render/textures.hpp"
#include "render/ui_pass.hpp"
#include "render/world_mesh.hpp"
#include "ui/fonts.hpp"
#include "ui/menu_prompt.hpp"
#include "ui/reveal_scope.hpp"
#include "ui/toolkit.hpp"
#include "varlo/players/player_model_loader.hpp"
#include "varlo/players/weapon_model_loader.hpp"
#include "tests/render/model_draws.hpp"
#include "tools/render_probe_players.hpp"
#include "world/bsp.hpp"
#include "world/square.hpp"

namespace {

using namespace varlo;

struct ProbeRect {
    std::array<float, 4> rect{};
    std::array<float, 4> colour{};
    std::array<float, 4> clip{};
};
struct ProbeText {
    std::array<float, 2> at{};
    std::string text;
};
struct ProbeReveal {
    float duration = 0;
    float lead = 0;
    float elapsed = 0;
};
struct ProbeUi {
    float ppp = 1.0f;
    std::vector<ProbeRect> rects;
    std::vector<ProbeText> texts;
    std::optional<std::array<float, 4>> preview_at;
    std::optional<std::string> font;
    std::optional<std::string> prompt;
    std::optional<ProbeReveal> reveal;
};

// The font, prompt and reveal keys of the "ui" block.
void read_probe_ui_text(const nlohmann::json& ui, ProbeUi& probe) {
    if (ui.contains("font")) probe.font = ui.at("font").get<std::string>();
    if (ui.contains("prompt")) probe.prompt = ui.at("prompt").get<std::string>();
    if (ui.contains("reveal")) {
        const nlohmann::json& reveal = ui.at("reveal");
        probe.reveal = ProbeReveal{reveal.at("duration").get<float>(), reveal.at("lead").get<float>(),
                                   reveal.at("elapsed").get<float>()};
    }
}

struct ProbeModel {
    std::optional<std::string> client_player;
    std::optional<std::string> client_weapon;
    std::optional<std::string> flash;
    std::optional<std::string> player;
    std::string skin = "default";
    std::optional<std::string> weapon;
    PlayerPose pose;
    float scale = 1;
    float pivot_height = 0;
    float spin = 0;
    bool flashing = false;
    std::optional<std::array<float, 3>> bright;
    float darkness = 0;
    bool outline = false;
};

FrameLerp frame_lerp(const nlohmann::json& json) {
    return {json.at(0).get<std::uint64_t>(), json.at(1).get<std::uint64_t>(), json.at(2).get<float>()};
}

ProbeModel read_model(const nlohmann::json& json) {
    ProbeModel model;
    if (json.contains("player")) model.player = json.at("player").get<std::string>();
    if (json.contains("client_player")) model.client_player = json.at("client_player").get<std::string>();
    if (json.contains("client_weapon")) model.client_weapon = json.at("client_weapon").get<std::string>();
    if (json.contains("flash")) model.flash = json.at("flash").get<std::string>();
    if (json.contains("skin")) model.skin = json.at("skin").get<std::string>();
    if (json.contains("weapon")) model.weapon = json.at("weapon").get<std::string>();
    PlayerPose& pose = model.pose;
    if (json.contains("origin")) pose.origin = json.at("origin").get<std::array<float, 3>>();
    for (const auto& [key, field] : {std::pair{"legs_yaw", &pose.legs_yaw}, std::pair{"torso_yaw", &pose.torso_yaw},
                                     std::pair{"head_yaw", &pose.head_yaw}, std::pair{"head_pitch", &pose.head_pitch},
                                     std::pair{"torso_pitch", &pose.torso_pitch}, std::pair{"legs_roll", &pose.legs_roll},
                                     std::pair{"legs_pitch", &pose.legs_pitch}, std::pair{"scale", &model.scale},
                                     std::pair{"pivot_height", &model.pivot_height}, std::pair{"spin", &model.spin},
                                     std::pair{"darkness", &model.darkness}}) {
        if (json.contains(key)) *field = json.at(key).get<float>();
    }
    if (json.contains("legs")) pose.legs = frame_lerp(json.at("legs"));
    if (json.contains("torso")) pose.torso = frame_lerp(json.at("torso"));
    if (json.contains("flashing")) model.flashing = json.at("flashing").get<bool>();
    if (json.contains("bright")) model.bright = json.at("bright").get<std::array<float, 3>>();
    if (json.contains("outline")) model.outline = json.at("outline").get<bool>();
    return model;
}

struct ProbePreview {
    Matrix4 view_proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<ProbeModel> models;
    std::array<float, 4> clear{0.07f, 0.07f, 0.07f, 1.0f};
};

ProbePreview read_preview(const nlohmann::json& json) {
    ProbePreview preview;
    if (json.contains("view_proj")) preview.view_proj = json.at("view_proj").get<Matrix4>();
    if (json.contains("models")) {
        for (const auto& m : json.at("models")) preview.models.push_back(read_model(m));
    }
    if (json.contains("clear")) preview.clear = json.at("clear").get<std::array<float, 4>>();
    return preview;
}

struct Scene {
    std::uint32_t width = 64;
    std::uint32_t height = 48;
    int frames = 2;
    std::array<float, 4> clear{0, 0, 0, 1};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> resize_to;
    std::optional<std::string> game;
    std::optional<std::string> map;
    Matrix4 view_proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool vertex_light = false;
    std::optional<std::array<float, 3>> floor_tint;
    std::optional<std::array<float, 3>> wall_tint;
    std::optional<float> texture_scale;
    std::optional<std::string> floor_image;
    std::optional<std::string> wall_image;
    std::optional<std::array<std::string, 6>> sky;
    std::optional<std::array<float, 3>> sky_tint;
    std::optional<std::string> shadow_image;
    std::vector<DecalVertex> shadows;
    std::vector<LineSegment> lines;
    float line_width = 0;
    bool post = false;
    std::optional<ProbeUi> ui;
    std::vector<ProbeModel> models;
    float outline_width = 0;
    std::optional<ProbePreview> preview;
    std::optional<nlohmann::json> client_scene;
};

Result<Scene> read_scene(const char* path) {
    std::ifstream in(path);
    if (!in) return failure(fmt::format("cannot read {}", path));
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return failure("the scene is not a JSON object");
    Scene scene;
    try {
        if (json.contains("size")) {
            scene.width = json.at("size").at(0).get<std::uint32_t>();
            scene.height = json.at("size").at(1).get<std::uint32_t>();
        }
        if (json.contains("frames")) scene.frames = json.at("frames").get<int>();
        if (json.contains("clear")) scene.clear = json.at("clear").get<std::array<float, 4>>();
        if (json.contains("resize_to")) {
            scene.resize_to = std::pair{json.at("resize_to").at(0).get<std::uint32_t>(),
                                        json.at("resize_to").at(1).get<std::uint32_t>()};
        }
        if (json.contains("game")) scene.game = json.at("game").get<std::string>();
        if (json.contains("map")) scene.map = json.at("map").get<std::string>();
        if (json.contains("view_proj")) scene.view_proj = json.at("view_proj").get<Matrix4>();
        if (json.contains("vertex_light")) scene.vertex_light = json.at("vertex_light").get<bool>();
        if (json.contains("floor_tint")) scene.floor_tint = json.at("floor_tint").get<std::array<float, 3>>();
        if (json.contains("wall_tint")) scene.wall_tint = json.at("wall_tint").get<std::array<float, 3>>();
        if (json.contains("texture_scale")) scene.texture_scale = json.at("texture_scale").get<float>();
        if (json.contains("floor_image")) scene.floor_image = json.at("floor_image").get<std::string>();
        if (json.contains("wall_image")) scene.wall_image = json.at("wall_image").get<std::string>();
        if (json.contains("sky")) scene.sky = json.at("sky").get<std::array<std::string, 6>>();
        if (json.contains("sky_tint")) scene.sky_tint = json.at("sky_tint").get<std::array<float, 3>>();
        if (json.contains("shadows")) {
            const nlohmann::json& shadows = json.at("shadows");
            scene.shadow_image = shadows.at("image").get<std::string>();
            for (const auto& v : shadows.at("vertices")) {
                const auto f = v.get<std::array<float, 6>>();
                scene.shadows.push_back({{f[0], f[1], f[2]}, {f[3], f[4]}, f[5]});
            }
        }
        if (json.contains("lines")) {
            for (const auto& l : json.at("lines")) {
                const auto f = l.get<std::array<float, 10>>();
                scene.lines.push_back({{f[0], f[1], f[2], f[3]}, {f[4], f[5], f[6]}, {f[7], f[8], f[9]}});
            }
        }
        if (json.contains("line_width")) scene.line_width = json.at("line_width").get<float>();
        if (json.contains("post")) scene.post = json.at("post").get<bool>();
        if (json.contains("ui")) {
            const nlohmann::json& ui = json.at("ui");
            ProbeUi& probe = scene.ui.emplace();
            if (ui.contains("ppp")) probe.ppp = ui.at("ppp").get<float>();
            if (ui.contains("rects")) {
                for (const auto& r : ui.at("rects")) {
                    probe.rects.push_back({r.at("rect").get<std::array<float, 4>>(),
                                           r.at("colour").get<std::array<float, 4>>(),
                                           r.at("clip").get<std::array<float, 4>>()});
                }
            }
            if (ui.contains("preview_at")) probe.preview_at = ui.at("preview_at").get<std::array<float, 4>>();
            if (ui.contains("text")) {
                for (const auto& t : ui.at("text")) {
                    probe.texts.push_back({t.at("at").get<std::array<float, 2>>(), t.at("text").get<std::string>()});
                }
            }
            read_probe_ui_text(ui, probe);
        }
        if (json.contains("models")) {
            for (const auto& m : json.at("models")) scene.models.push_back(read_model(m));
        }
        if (json.contains("outline_width")) scene.outline_width = json.at("outline_width").get<float>();
        if (json.contains("preview")) scene.preview = read_preview(json.at("preview"));
        if (json.contains("client_scene")) scene.client_scene = json.at("client_scene");
    } catch (const nlohmann::json::exception& error) {
        return failure(fmt::format("bad scene: {}", error.what()));
    }
    if (scene.frames < 1) return failure("a scene needs at least one frame");
    if (!scene.game &&
        ((scene.map && *scene.map != "square") || scene.floor_image || scene.wall_image || scene.sky || scene.shadow_image ||
         !scene.models.empty() || scene.client_scene || (scene.preview && !scene.preview->models.empty()))) {
        return failure("a map file or an image needs \"game\"");
    }
    return scene;
}

Result<World> load_map(GameFiles& files, const std::string& name) {
    if (name == "square") return square_world();
    const std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, fmt::format("maps/{}.bsp", name));
    if (!bytes) return failure(fmt::format("no map {}", name));
    std::expected<World, MapError> world = load_bsp(name, *bytes);
    if (!world) return failure(fmt::format("map {} does not load", name));
    return std::move(*world);
}

Result<DecodedImage> load_image(GameFiles& files, const std::string& path) {
    const std::optional<std::vector<std::uint8_t>> bytes = read_game_file(files, path);
    if (!bytes) return failure(fmt::format("no image {}", path));
    Result<DecodedImage> image = decode_image(*bytes);
    if (!image) return failure(fmt::format("image {}: {}", path, image.error()));
    return std::move(*image);
}

// The six faces, refused unless they share one size.
Status prepare_sky(Renderer& renderer, GameFiles& files, const std::array<std::string, 6>& paths) {
    std::vector<DecodedImage> images;
    SkyFaces faces;
    for (std::size_t i = 0; i < 6; ++i) {
        Result<DecodedImage> image = load_image(files, paths[i]);
        if (!image) return failure(image.error());
        images.push_back(std::move(*image));
        if (images[i].width != images[0].width || images[i].height != images[0].height) {
            return failure(fmt::format("sky face {} is {}x{}, the first is {}x{}: the faces must share one size",
                                       paths[i], images[i].width, images[i].height, images[0].width, images[0].height));
        }
    }
    faces.width = images[0].width;
    faces.height = images[0].height;
    for (std::size_t i = 0; i < 6; ++i) faces.faces[i] = images[i].rgba;
    return upload_sky_faces(renderer, faces);
}

// The map, images, tints and scale of the scene into the passes; the
// shadow image's TextureId.
Result<TextureId> prepare_world(Renderer& renderer, const Scene& scene) {
    GameFiles files;
    if (scene.game) files = build_game_files(std::filesystem::path(*scene.game) / "baseq3", *scene.game);
    if (scene.map) {
        Result<World> world = load_map(files, *scene.map);
        if (!world) return failure(world.error());
        const WorldMesh mesh = build_world_mesh(*world, read_shader_sides(files));
        if (Status uploaded = upload_world(renderer, mesh, world->lightmaps); !uploaded)
            return failure(uploaded.error());
        fmt::print("mesh {} vertices, {} lightmap pages\n", mesh.indexes.size(), world->lightmaps.size());
    }
    for (const auto& [path, setter] :
         {std::pair{scene.floor_image, &set_floor_texture}, std::pair{scene.wall_image, &set_wall_texture}}) {
        if (!path) continue;
        Result<DecodedImage> image = load_image(files, *path);
        if (!image) return failure(image.error());
        if (Status set = setter(renderer, ImageView{image->width, image->height, image->rgba}); !set) {
            return failure(set.error());
        }
    }
    if (scene.floor_tint) renderer.world.floor_tint = *scene.floor_tint;
    if (scene.wall_tint) renderer.world.wall_tint = *scene.wall_tint;
    if (scene.texture_scale) renderer.world.texture_scale = std::max(*scene.texture_scale, 1.0f);
    if (scene.sky) {
        if (Status sky = prepare_sky(renderer, files, *scene.sky); !sky) return failure(sky.error());
    }
    if (scene.sky_tint) renderer.sky.tint = *scene.sky_tint;
    if (!scene.shadow_image) return TextureId{0};
    Result<DecodedImage> shadow = load_image(files, *scene.shadow_image);
    if (!shadow) return failure(shadow.error());
    return add_texture(renderer, ImageView{shadow->width, shadow->height, shadow->rgba});
}

// The textures of a model's list added to the renderer, in order.
Result<std::vector<TextureId>> add_textures(Renderer& renderer, const std::vector<SkinImage>& images) {
    std::vector<TextureId> ids;
    for (const SkinImage& image : images) {
        Result<TextureId> id = add_texture(renderer, ImageView{image.width, image.height, image.rgba});
        if (!id) return failure(id.error());
        ids.push_back(*id);
    }
    return ids;
}

Result<std::vector<ModelDraw>> player_draws(Renderer& renderer, const GameFileReader& reader, const ProbeModel& probe) {
    PartLoadContext context{reader, *probe.player, probe.skin, {}, {}, {}, {}};
    PlayerModel model;
    for (PlayerPart* part : {&model.lower, &model.upper, &model.head}) {
        Result<PlayerPart> loaded = load_player_part(context, static_cast<std::size_t>(part - &model.lower));
        if (!loaded) return failure(fmt::format("{}: {}", *probe.player, loaded.error()));
        *part = std::move(*loaded);
    }
    model.scale = probe.scale;
    model.pivot_height = probe.pivot_height;
    Result<std::vector<TextureId>> textures = add_textures(renderer, context.textures);
    if (!textures) return failure(textures.error());
    return testing::model_draws(pose_player(model, probe.pose), *textures);
}

Orientation weapon_placement(const PlayerPose& pose) {
    constexpr float degrees = 3.14159265358979f / 180.0f;
    return {pose.origin, angles_to_axes(pose.legs_yaw * degrees, pose.legs_pitch * degrees, pose.legs_roll * degrees)};
}

std::vector<ModelDraw> weapon_model_draws(const WeaponModel& weapon, const std::vector<TextureId>& textures,
                                          const ProbeModel& probe) {
    const std::vector<ModelBatch> batches = pose_weapon(weapon, weapon_placement(probe.pose), probe.spin, probe.flashing);
    std::vector<ModelDraw> draws = testing::model_draws(batches, textures);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        draws[i].additive = is_flash_texture(weapon.parts, weapon.flash, batches[i].texture);
    }
    return draws;
}

Result<std::vector<ModelDraw>> weapon_draws(Renderer& renderer, const GameFileReader& reader, const ProbeModel& probe) {
    const std::string folder = *probe.weapon;
    const std::string name = std::filesystem::path(folder).filename().string();
    WeaponModel weapon;
    std::vector<SkinImage> images;
    TextureAllowance allowance;
    for (const std::string suffix : {"", "_barrel", "_flash"}) {
        const std::optional<std::vector<std::uint8_t>> bytes = reader(fmt::format("{}/{}{}.md3", folder, name, suffix));
        if (!bytes) {
            if (suffix.empty()) return failure(fmt::format("no {}/{}.md3", folder, name));
            continue;
        }
        Result<Md3Model> md3 = parse_md3(*bytes);
        if (!md3) return failure(fmt::format("{}{}.md3: {}", name, suffix, md3.error()));
        PlayerPart part{std::move(*md3), {}};
        for (const Md3Surface& surface : part.model.surfaces) {
            std::optional<SkinImage> image = load_texture_with_fallback(surface.shader, reader, allowance);
            if (!image) {
                part.surface_textures.emplace_back();
                continue;
            }
            part.surface_textures.emplace_back(images.size());
            images.push_back(std::move(*image));
        }
        if (suffix == std::string("_barrel")) weapon.barrel = weapon.parts.size();
        if (suffix == std::string("_flash")) weapon.flash = weapon.parts.size();
        weapon.parts.push_back(std::move(part));
    }
    Result<std::vector<TextureId>> textures = add_textures(renderer, images);
    if (!textures) return failure(textures.error());
    return weapon_model_draws(weapon, *textures, probe);
}

// Through the client's loaders, as the game loads its models.
Result<std::vector<ModelDraw>> client_model_draws(Renderer& renderer, GameFiles& files, const ProbeModel& probe) {
    const TextureCreator create = [&renderer](const ImageView& image) { return add_texture(renderer, image); };
    if (probe.client_player) {
        Result<PlayerModel> model = load_player_model(*probe.client_player, probe.skin, create, files);
        if (!model) return failure(fmt::format("player model {}: {}", *probe.client_player, model.error()));
        fmt::print("player model {} loaded ({} units tall, scale {})\n", model->name, model_standing_height(*model),
                   model->scale);
        return testing::model_draws(pose_player(*model, probe.pose), model->texture_ids);
    }
    const ReportLine print = [](std::string line) { fmt::print("{}\n", line); };
    std::optional<WeaponModel> weapon = load_weapon_model(*probe.client_weapon, probe.flash, create, files, print);
    if (!weapon) return failure(fmt::format("weapon {} did not load", *probe.client_weapon));
    return weapon_model_draws(*weapon, weapon->texture_ids, probe);
}

Result<std::vector<ModelDraw>> prepare_models(Renderer& renderer, const std::optional<std::string>& game,
                                              const std::vector<ProbeModel>& models) {
    std::vector<ModelDraw> draws;
    if (models.empty()) return draws;
    GameFiles files = build_game_files(std::filesystem::path(*game) / "baseq3", *game);
    const GameFileReader reader = game_file_reader(files);
    for (const ProbeModel& probe : models) {
        if (!probe.player && !probe.weapon && !probe.client_player && !probe.client_weapon) {
            return failure("a model needs \"player\", \"weapon\", \"client_player\" or \"client_weapon\"");
        }
        Result<std::vector<ModelDraw>> made = probe.client_player || probe.client_weapon
                                                  ? client_model_draws(renderer, files, probe)
                                              : probe.player ? player_draws(renderer, reader, probe)
                                                             : weapon_draws(renderer, reader, probe);
        if (!made) return failure(made.error());
        for (ModelDraw& draw : *made) {
            draw.bright = probe.bright;
            draw.darkness = probe.darkness;
            draw.outline = probe.outline;
            draws.push_back(std::move(draw));
        }
    }
    return draws;
}

// The preview's image where the UI was asked to show it.
void add_preview_image(ImDrawList* draw, const ProbeUi& probe) {
    if (!probe.preview_at) return;
    const auto [x, y, w, h] = *probe.preview_at;
    draw->AddImage(ui::ui_texture_id(preview_texture_key), {x, y}, {x + w, y + h});
}

// "OUT.png" becomes "OUT-preview.png"; any other name gains "-preview.png".
std::string preview_path(std::string_view out) {
    if (out.ends_with(".png")) out.remove_suffix(4);
    return fmt::format("{}-preview.png", out);
}

Status write_png(const std::string& path, const CapturedFrame& frame) {
    const int stride = static_cast<int>(frame.width) * 4;
    if (stbi_write_png(path.c_str(), static_cast<int>(frame.width), static_cast<int>(frame.height), 4,
                       frame.rgba.data(), stride) == 0) {
        return failure(fmt::format("cannot write {}", path));
    }
    return {};
}

Status write_preview(const Renderer& renderer, std::string_view out) {
    Result<CapturedFrame> image = capture_preview(renderer);
    if (!image) return failure(image.error());
    return write_png(preview_path(out), *image);
}

}  // namespace

// The fonts as the client installs them at start-up, then the font
// setting's value applied; its console lines printed.
void install_probe_fonts(ui::UiContext& context, const ProbeUi& probe) {
    if (!probe.font) return;
    ui::install_fonts(context, std::nullopt);
    ui::AppliedFont applied;
    for (const std::string& line : ui::update_font_setting(context, applied, data_folder() / "fonts", *probe.font)) {
        fmt::print("{}\n", line);
    }
}

// The reveal's state and the prompt's line, kept from frame to frame.
struct ProbeUiState {
    ui::ScreenReveal reveal;
    std::string line;
    std::optional<std::string> submitted;
};

// The prompt row along the bottom of the screen.
void draw_probe_prompt(ui::UiContext& context, ProbeUiState& state, const std::string& label) {
    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    const float row = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().WindowPadding.y * 2;
    ImGui::SetNextWindowPos({0, screen.y - row});
    ImGui::SetNextWindowSize({screen.x, row});
    ImGui::Begin("##prompt", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
    ui::menu_prompt_line(context, label, ImGui::GetID("prompt"), state.line, state.submitted);
    ImGui::End();
}

// One toolkit frame of the probe's rectangles and texts, painted. In the
// captured frame each submitted text is printed as drawn.
Status paint_probe_ui(Renderer& renderer, ui::UiContext& context, const ProbeUi& probe, ProbeUiState& state,
                      bool captured) {
    context.begin_frame({}, renderer.width(), renderer.height(), probe.ppp, 1.0f / 60.0f);
    std::vector<std::string> shown;
    if (captured) ui::set_submitted_text_listener([&](std::string_view text) { shown.emplace_back(text); });
    std::optional<ui::RevealScope> scope;
    if (probe.reveal) {
        state.reveal.state.duration = probe.reveal->duration;
        state.reveal.state.lead = probe.reveal->lead;
        const auto elapsed = std::chrono::duration_cast<Instant::duration>(
            std::chrono::duration<float>(std::max(probe.reveal->elapsed, 0.0f)));
        scope.emplace(state.reveal, state.reveal.state.start + elapsed);
    }
    ImDrawList* const draw = ImGui::GetBackgroundDrawList();
    for (const ProbeRect& r : probe.rects) {
        draw->PushClipRect({r.clip[0], r.clip[1]}, {r.clip[2], r.clip[3]});
        draw->AddRectFilled({r.rect[0], r.rect[1]}, {r.rect[0] + r.rect[2], r.rect[1] + r.rect[3]},
                            ImGui::ColorConvertFloat4ToU32({r.colour[0], r.colour[1], r.colour[2], r.colour[3]}));
        draw->PopClipRect();
    }
    add_preview_image(draw, probe);
    for (std::size_t i = 0; i < probe.texts.size(); ++i) {
        ImGui::SetNextWindowPos({probe.texts[i].at[0], probe.texts[i].at[1]});
        ImGui::Begin(fmt::format("##text{}", i).c_str(), nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs);
        ImGui::TextUnformatted(probe.texts[i].text.c_str());
        ImGui::End();
    }
    if (probe.prompt) draw_probe_prompt(context, state, *probe.prompt);
    scope.reset();
    if (captured) {
        ui::set_submitted_text_listener({});
        for (const std::string& text : shown) fmt::print("shown \"{}\"\n", text);
    }
    ui::UiFrameOutput output = context.end_frame();
    return paint_ui(renderer, output.primitives, output.textures, output.pixels_per_point);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "usage: render_probe SCENE.json OUT.png\n");
        return 2;
    }
    const Result<Scene> scene = read_scene(argv[1]);
    if (!scene) {
        fmt::print(stderr, "{}\n", scene.error());
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // keeps a driver the caller chose
    Result<Window> window = create_window(scene->width, scene->height);
    if (!window) {
        fmt::print(stderr, "window: {}\n", window.error());
        return 1;
    }
    Result<Renderer> renderer = Renderer::create(*window, scene->width, scene->height);
    if (!renderer) {
        fmt::print(stderr, "renderer: {}\n", renderer.error());
        return 1;
    }
    const Result<TextureId> prepared = prepare_world(*renderer, *scene);
    if (!prepared) {
        fmt::print(stderr, "scene: {}\n", prepared.error());
        return 1;
    }
    const Result<std::vector<ModelDraw>> models = prepare_models(*renderer, scene->game, scene->models);
    if (!models) {
        fmt::print(stderr, "models: {}\n", models.error());
        return 1;
    }
    std::vector<ModelDraw> all_models = *models;
    std::vector<LineSegment> all_lines = scene->lines;
    float line_width = scene->line_width;
    Matrix4 view_proj = scene->view_proj;
    std::vector<DecalVertex> client_shadows;
    std::vector<WorldMeshVertex> client_triangles;
    if (scene->client_scene) {
        GameFiles files = build_game_files(std::filesystem::path(*scene->game) / "baseq3", *scene->game);
        const float aspect = static_cast<float>(scene->width) / static_cast<float>(std::max(scene->height, 1u));
        std::optional<World> world;
        if (scene->map) {
            Result<World> loaded = load_map(files, *scene->map);
            if (loaded) world = std::move(*loaded);
        }
        Result<ClientSceneDraws> client = [&]() -> Result<ClientSceneDraws> {
            try {
                return client_scene_draws(*renderer, files, *scene->client_scene, aspect, world ? &*world : nullptr);
            } catch (const nlohmann::json::exception& error) {
                return failure(fmt::format("bad client_scene: {}", error.what()));
            }
        }();
        if (!client) {
            fmt::print(stderr, "client scene: {}\n", client.error());
            return 1;
        }
        for (const std::string& line : client->report) fmt::print("{}\n", line);
        for (ModelDraw& draw : client->models) all_models.push_back(std::move(draw));
        all_lines.insert(all_lines.end(), client->lines.begin(), client->lines.end());
        if (!client->lines.empty()) line_width = client->line_width;
        if (client->view_proj) view_proj = *client->view_proj;
        client_shadows = std::move(client->shadows);
        client_triangles = std::move(client->triangles);
    }
    Result<std::vector<ModelDraw>> preview_models = std::vector<ModelDraw>{};
    if (scene->preview) preview_models = prepare_models(*renderer, scene->game, scene->preview->models);
    if (!preview_models) {
        fmt::print(stderr, "preview models: {}\n", preview_models.error());
        return 1;
    }
    if (scene->resize_to) {
        const auto [w, h] = *scene->resize_to;
        const Status resized = renderer->resize(w, h);
        fmt::print("resize {} {} {}\n", w, h, resized ? "ok" : "error " + resized.error());
    }
    std::optional<ui::UiContext> ui_context;
    ProbeUiState ui_state;
    if (scene->ui) {
        ui_context.emplace(ui::UiContext::create());
        install_probe_fonts(*ui_context, *scene->ui);
    }
    std::optional<CapturedFrame> last;
    for (int frame = 1; frame <= scene->frames; ++frame) {
        renderer->begin_frame(scene->clear);
        SceneInputs inputs;
        inputs.view_proj = view_proj;
        inputs.vertex_light = scene->vertex_light;
        if (scene->shadow_image) {
            inputs.decals = {*prepared, std::span<const DecalVertex>(client_shadows.empty() ? scene->shadows
                                                                                           : client_shadows)};
        }
        inputs.world_triangles = client_triangles;
        inputs.lines = all_lines;
        inputs.line_width = line_width;
        inputs.models = all_models;
        inputs.outline_width = scene->outline_width;
        if (Status drawn = draw_scene(*renderer, inputs); !drawn) {
            fmt::print(stderr, "frame {}: {}\n", frame, drawn.error());
            return 1;
        }
        if (scene->ui) {
            if (Status painted = paint_probe_ui(*renderer, *ui_context, *scene->ui, ui_state, frame == scene->frames);
                !painted) {
                fmt::print(stderr, "frame {}: {}\n", frame, painted.error());
                return 1;
            }
        }
        if (scene->post) {
            if (Status posted = draw_post(*renderer); !posted) {
                fmt::print(stderr, "frame {}: {}\n", frame, posted.error());
                return 1;
            }
        }
        Result<CapturedFrame> captured = capture_frame(*renderer);
        if (captured) last = std::move(*captured);
        if (Status presented = renderer->end_frame(); !presented) {
            fmt::print(stderr, "frame {}: {}\n", frame, presented.error());
            return 1;
        }
        if (scene->preview) {
            if (Status previewed = render_preview(*renderer, scene->preview->view_proj, *preview_models,
                                                  scene->preview->clear);
                !previewed) {
                fmt::print(stderr, "frame {}: preview: {}\n", frame, previewed.error());
                return 1;
            }
        }
        const std::optional<float> gpu = renderer->gpu_timer().last_gpu_time_ms();
        fmt::print("frame {} gpu {}\n", frame, gpu ? fmt::format("{:.3f}", *gpu) : std::string("absent"));
    }
    std::fflush(stdout);
    if (!last) {
        fmt::print(stderr, "no frame could be captured\n");
        return 1;
    }
    if (Status written = write_png(argv[2], *last); !written) {
        fmt::print(stderr, "{}\n", written.error());
        return 1;
    }
    if (scene->preview) {
        if (Status written = write_preview(*renderer, argv[2]); !written) {
            fmt::print(stderr, "preview: {}\n", written.error());
            return 1;
        }
    }
    return 0;
}
