/*
 * Builds tiny model assets in memory and writes them where the model loaders look for them. The
 * string builders turn out one image, one part or one table as file bytes, and the two folder
 * writers combine these under a data folder, keeping surface names, skins and image paths in step
 * so that the loaders can follow one to the next. The two logs hand out callbacks that write back
 * into the log they came from, which is how a test sees what a loader asked for or reported.
 */
#include "tests/varlo/players/model_folders.hpp"

#include <fmt/format.h>
#include <stb/stb_image_write.h>

#include "tests/support/md3_writer.hpp"

namespace varlo::testing {

std::string tga_image(int width, std::uint8_t shade) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width; ++i) pixels.insert(pixels.end(), {shade, 0, 0, 255});
    std::string out;
    auto sink = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    // The stb writer takes a plain function pointer, so the sink captures nothing and gets the
    // string through the context pointer. It may be called several times for one image, which is
    // why it appends.
    stbi_write_tga_to_func(sink, &out, width, 1, 4, pixels.data());
    return out;
}

std::string part_md3(const std::vector<std::string>& surfaces, float low, float high,
                     const std::vector<std::pair<std::string, float>>& tags, std::int32_t frames) {
    Md3Spec spec;
    spec.frames = frames;
    std::vector<Md3TagSpec> frame;
    for (const auto& [name, z] : tags) frame.push_back({name, {0, 0, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}});
    // The tag list is repeated once per frame. Without tags, spec.tags stays empty instead of
    // holding a row of empty lists.
    if (!frame.empty()) spec.tags.assign(static_cast<std::size_t>(frames), frame);
    // MD3 stores coordinates as 16-bit steps of 1/64 unit: -24 becomes -1536, and z has to stay
    // below 512 to fit.
    const auto units = [](float z) { return static_cast<std::int16_t>(z * 64); };
    for (const std::string& name : surfaces) {
        Md3SurfaceSpec surface;
        surface.name = name;
        surface.shader = fmt::format("{}.tga", name);
        surface.triangles = {{0, 1, 2}};
        surface.tex_coords = {{0, 0}, {1, 0}, {0, 1}};
        // Vertices are laid out frame after frame, three per frame and the same in each, so the
        // bounds do not depend on the pose.
        for (std::int32_t f = 0; f < frames; ++f) {
            surface.vertices.insert(surface.vertices.end(), {{{0, 0, units(low)}, 0},
                                                             {{64, 0, units((low + high) / 2)}, 0},
                                                             {{0, 64, units(high)}, 0}});
        }
        spec.surfaces.push_back(std::move(surface));
    }
    const std::vector<std::uint8_t> bytes = write_md3(spec);
    return {bytes.begin(), bytes.end()};
}

std::string animation_cfg(std::size_t count, const std::string& footsteps) {
    std::string text = "// animation config\r\nsex m\r\n" + footsteps + "\r\nheadoffset 0 0 0\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        // Entries 0 to 12 start at 0, 10, up to 120, and the legs entries at 200, 210, up to 310.
        // The gap gives the loader an offset to remove.
        const std::size_t first = i < 13 ? i * 10 : 200 + (i - 13) * 10;
        text += fmt::format("{}\t10\t10\t20\t\t// animation {}\r\n", first, i);
    }
    return text;
}

void write_player_folder(const std::filesystem::path& data, const PlayerFolderSpec& spec) {
    const std::filesystem::path folder = data / "models" / "players" / spec.name;
    if (spec.write_config) write_file(folder / "animation.cfg", animation_cfg());
    // For -24..16 a quarter is 10: the upper part spans -14..-4 and the head -4..6. With the
    // joining tags at z 0, the lower part alone sets the model's extent.
    const float quarter = (spec.high - spec.low) / 4;
    // Enough frames for the standing pose of animation_cfg's table.
    constexpr std::int32_t frames = 256;
    write_file(folder / "lower.md3", part_md3({"legs"}, spec.low, spec.high, {{"tag_torso", 0}}, frames));
    write_file(folder / "upper.md3", part_md3({"torso"}, spec.low + quarter, spec.high - 2 * quarter,
                                              {{"tag_head", 0}, {"tag_weapon", 0}}, frames));
    write_file(folder / "head.md3", part_md3({"face"}, spec.low + 2 * quarter, spec.high - quarter, {}, 1));
    const std::string image = fmt::format("models/players/{}/{}.tga", spec.name, spec.skin);
    // The surface names must match those given to part_md3 above. The three skins share one image
    // path, so a single TGA serves the whole model.
    for (const auto& [part, surface] : {std::pair{"lower", "legs"}, {"upper", "torso"}, {"head", "face"}}) {
        write_file(folder / fmt::format("{}_{}.skin", part, spec.skin), fmt::format("{},{}\n", surface, image));
    }
    if (spec.textures) write_file(data / image, tga_image(2, 200));
}

void write_weapon_folder(const std::filesystem::path& data, const std::string& name, bool barrel, bool flash,
                         bool textures) {
    const std::filesystem::path folder = data / "models" / "weapons2" / name;
    const auto part = [&](const std::string& suffix, float low, float high,
                          const std::vector<std::pair<std::string, float>>& tags) {
        // The surface name doubles as its image path, because part_md3 adds ".tga" to it to form
        // the shader name.
        const std::string surface = fmt::format("models/weapons2/{}/{}{}", name, name, suffix);
        write_file(folder / fmt::format("{}{}.md3", name, suffix), part_md3({surface}, low, high, tags));
        if (textures) write_file(data / fmt::format("{}.tga", surface), tga_image(4, 90));
    };
    // The main part carries both tags even when no barrel or flash file is written.
    part("", 0, 4, {{"tag_barrel", 1}, {"tag_flash", 2}});
    if (barrel) part("_barrel", 0, 1, {});
    if (flash) part("_flash", 0, 2, {});
}

TextureCreator TextureLog::creator() {
    // The callback keeps a pointer to this log, so the log must outlive it and stay in place.
    return [this](const ImageView& image) -> Result<TextureId> {
        // The test comes before the recording, so with fail_after 2 the third request fails and
        // made stays at two entries.
        if (fail_after && made.size() >= *fail_after) return failure("out of texture memory");
        made.emplace_back(image.width, image.height);
        return first_id + made.size() - 1;
    };
}

ReportLine ReportLog::sink() {
    return [this](std::string line) { lines.push_back(std::move(line)); };
}

GameFiles DataFolder::files() const { return build_game_files(data(), std::nullopt); }

}  // namespace varlo::testing
