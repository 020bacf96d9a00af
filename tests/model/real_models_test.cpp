// The reader, skins and textures on the free game data's own models (see
// tests/support/test_data.hpp); skipped when the data was not fetched.

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/game_files.hpp"
#include "model/player_part.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

class RealModels : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
            std::optional<fs::path> pk3 = testing::game_pk3(name);
            if (!pk3) GTEST_SKIP() << testing::missing_game_data(name);
            pk3s.push_back(*pk3);
        }
        files = build_game_files(temp / "data", testing::make_classic_folder(temp / "classic", pk3s));
        reader = game_file_reader(files);
    }

    Md3Model model_at(const std::string& path) {
        std::optional<std::vector<std::uint8_t>> bytes = reader(path);
        if (!bytes) {
            ADD_FAILURE() << "no " << path;
            return {};
        }
        Result<Md3Model> model = parse_md3(*bytes);
        if (!model) {
            ADD_FAILURE() << path << ": " << model.error();
            return {};
        }
        return std::move(*model);
    }

    testing::TempFolder temp;
    std::vector<fs::path> pk3s;
    GameFiles files;
    GameFileReader reader;
};

std::uint32_t vertices_of(const Md3Model& model) {
    return std::accumulate(model.surfaces.begin(), model.surfaces.end(), 0u,
                           [](std::uint32_t sum, const Md3Surface& s) { return sum + s.vertex_count; });
}

TEST_F(RealModels, SargeWithItsDefaultSkin) {
    PartLoadContext context{reader, "models/players/sarge", "default", {}, {}, {}};
    std::vector<PlayerPart> parts;
    for (std::size_t part = 0; part < player_part_count; ++part) {
        Result<PlayerPart> loaded = load_player_part(context, part);
        ASSERT_TRUE(loaded) << loaded.error();
        parts.push_back(std::move(*loaded));
    }
    const Md3Model& lower = parts[0].model;
    const Md3Model& upper = parts[1].model;
    const Md3Model& head = parts[2].model;
    EXPECT_EQ(lower.frame_count, 213u);
    EXPECT_EQ(vertices_of(lower), 278u);
    EXPECT_EQ(lower.tag_names, std::vector<std::string>{"tag_torso"});
    EXPECT_EQ(lower.tags.size(), 213u);
    EXPECT_EQ(upper.frame_count, 155u);
    EXPECT_EQ(vertices_of(upper), 435u);
    EXPECT_NE(std::find(upper.tag_names.begin(), upper.tag_names.end(), "tag_weapon"), upper.tag_names.end());
    EXPECT_NE(std::find(upper.tag_names.begin(), upper.tag_names.end(), "tag_head"), upper.tag_names.end());
    EXPECT_EQ(head.frame_count, 1u);
    EXPECT_EQ(vertices_of(head), 140u);
    for (const Md3Model* model : {&lower, &upper, &head}) {
        for (const Md3Surface& surface : model->surfaces) {
            EXPECT_EQ(surface.vertices.size(), std::size_t{surface.vertex_count} * model->frame_count);
        }
    }

    // Each part's skin names the same image, so each part loads it once.
    ASSERT_EQ(context.textures.size(), 3u);
    EXPECT_EQ(context.texture_parts, (std::vector<std::size_t>{0, 1, 2}));
    for (std::size_t part = 0; part < parts.size(); ++part) {
        for (const std::optional<std::size_t>& texture : parts[part].surface_textures) EXPECT_EQ(texture, part);
    }
    EXPECT_EQ(context.texture_cache.count({0, "models/players/grism/enkiskin.tga"}), 1u);
    EXPECT_GT(context.textures[0].width, 0u);
    EXPECT_EQ(context.textures[0].rgba.size(), std::size_t{context.textures[0].width} * context.textures[0].height * 4);
}

TEST_F(RealModels, GauntletTexturesStoredInUpperCase) {
    const Md3Model gauntlet = model_at("models/weapons2/gauntlet/gauntlet.md3");
    ASSERT_FALSE(gauntlet.surfaces.empty());
    for (const Md3Surface& surface : gauntlet.surfaces) {
        const std::string& shader = surface.shader;
        EXPECT_EQ(shader.find('.'), std::string::npos) << shader;
        const std::optional<SkinImage> image = load_texture_with_fallback(shader, reader);
        ASSERT_TRUE(image) << shader;
        EXPECT_EQ(image->width, 512u) << shader;
    }
}

TEST_F(RealModels, LightningFlashNamesNoFile) {
    const Md3Model flash = model_at("models/weapons2/lightning/lightning_flash.md3");
    ASSERT_FALSE(flash.surfaces.empty());
    for (const Md3Surface& surface : flash.surfaces) {
        EXPECT_FALSE(load_texture_with_fallback(surface.shader, reader)) << surface.shader;
    }
    const Md3Model gun = model_at("models/weapons2/lightning/lightning.md3");
    ASSERT_FALSE(gun.surfaces.empty());
    EXPECT_TRUE(load_texture_with_fallback(gun.surfaces[0].shader, reader)) << gun.surfaces[0].shader;
}

TEST_F(RealModels, EveryModelOfBothArchivesReads) {
    std::size_t checked = 0;
    for (GameFileSource& source : files.sources) {
        auto* archive = std::get_if<ArchiveSource>(&source);
        if (archive == nullptr) continue;
        for (const auto& [name, entry] : archive->names) {
            if (!name.ends_with(".md3")) continue;
            Result<std::vector<std::uint8_t>> bytes = archive->archive.read_entry(entry.index);
            ASSERT_TRUE(bytes) << name;
            Result<Md3Model> model = parse_md3(*bytes);
            EXPECT_TRUE(model) << archive->path.filename() << " " << name << ": " << model.error();
            ++checked;
        }
    }
    EXPECT_EQ(checked, 182u);
}

}  // namespace
}  // namespace varlo
