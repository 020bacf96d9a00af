#pragma once

// Model folders written for a test: player models (animation.cfg, three
// parts, skins, a TGA image) and weapon folders, into a data folder whose
// GameFiles the loaders read; and a renderer stand-in that records the
// textures it is asked to make and can be told to fail.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/game_files.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/players/model_loading.hpp"

namespace varlo::testing {

// A width x 1 TGA whose pixels are (shade, 0, 0, 255).
std::string tga_image(int width, std::uint8_t shade);

// One part: a surface per name, each a triangle from z `low` to `high` in
// every frame, with the tags given (identity axes, origin at the given z).
std::string part_md3(const std::vector<std::string>& surfaces, float low, float high,
                     const std::vector<std::pair<std::string, float>>& tags = {}, std::int32_t frames = 1);

// 25 (or `count`) animation lines "first count looping fps", the legs ones
// (13 on) starting past the torso frames; with a footsteps line.
std::string animation_cfg(std::size_t count = 25, const std::string& footsteps = "footsteps boot");

struct PlayerFolderSpec {
    std::string name;
    std::string skin = "default";
    float low = -24;
    float high = 16;        // the lower part spans low..high; upper and head inside it
    bool write_config = true;
    bool textures = true;   // the skins' image exists
};

// Writes models/players/<name> under `data` (the config only once per name).
void write_player_folder(const std::filesystem::path& data, const PlayerFolderSpec& spec);

// models/weapons2/<name>/<name>.md3 (and _barrel, _flash when asked), each
// surface naming its own image "models/weapons2/<name>/<part>.tga".
void write_weapon_folder(const std::filesystem::path& data, const std::string& name, bool barrel, bool flash,
                         bool textures = true);

// A renderer stand-in: each texture made is recorded with its size; after
// `fail_after` textures it answers "out of texture memory".
struct TextureLog {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> made;
    std::optional<std::size_t> fail_after;
    std::size_t first_id = 0;
    TextureCreator creator();
};

struct ReportLog {
    std::vector<std::string> lines;
    ReportLine sink();
};

// A data folder of its own, read as the only source of game files.
struct DataFolder {
    TempFolder temp;
    std::filesystem::path data() const { return temp / "data"; }
    GameFiles files() const;
};

}  // namespace varlo::testing
