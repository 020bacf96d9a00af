// The reader, skins and textures on the free game data's own models, and
// those models posed (see tests/support/test_data.hpp); skipped when the
// data was not fetched.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "common/game_files.hpp"
#include "model/player_part.hpp"
#include "model/posing.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

// Fixture that lays both archives out as a classic game folder inside a temporary one and opens
// them through build_game_files, so the tests read models and images along the same route as the
// loaders they call.
class RealModels : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"pak0.pk3", "pak6-patch088.pk3"}) {
            std::optional<fs::path> pk3 = testing::game_pk3(name);
            // GTEST_SKIP returns from SetUp at once, and the test body then does not run, so no
            // test meets an empty reader.
            if (!pk3) GTEST_SKIP() << testing::missing_game_data(name);
            pk3s.push_back(*pk3);
        }
        files = build_game_files(temp / "data", testing::make_classic_folder(temp / "classic", pk3s));
        reader = game_file_reader(files);
    }

    // Reads and parses one model. ASSERT macros need a void function, so a failure is recorded
    // with ADD_FAILURE and an empty model is returned; callers that loop over the surfaces first
    // assert that there are some, or the loop would pass without checking anything.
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

    // Loads the three parts through one context, so that they share its texture list and cache. A
    // part that fails to load stays empty and the failure is recorded, which lets the calling test
    // run on and report more.
    PlayerModel sarge() {
        PartLoadContext context{reader, "models/players/sarge", "default", {}, {}, {}, {}};
        PlayerModel model;
        for (PlayerPart* part : {&model.lower, &model.upper, &model.head}) {
            // The part number is the distance from lower, which gives 0, 1 and 2; this counts on
            // lower, upper and head being declared side by side in that order in PlayerModel.
            Result<PlayerPart> loaded = load_player_part(context, static_cast<std::size_t>(part - &model.lower));
            if (!loaded) ADD_FAILURE() << loaded.error();
            if (loaded) *part = std::move(*loaded);
        }
        return model;
    }

    // A weapon part textured where its surface's own shader names an image,
    // one texture index per such surface, counted on from `next_texture`.
    PlayerPart weapon_part(const std::string& path, std::size_t& next_texture) {
        PlayerPart part{model_at(path), {}};
        for (const Md3Surface& surface : part.model.surfaces) {
            // Only whether an image loads matters here; the image itself is dropped. Either branch
            // appends an entry, so surface_textures stays parallel to the surfaces. The counter is
            // the caller's, so if one part uses 0 and 1, the next begins at 2 and a batch's
            // texture tells which part it came from.
            if (load_texture_with_fallback(surface.shader, reader, allowance)) {
                part.surface_textures.emplace_back(next_texture++);
            } else {
                part.surface_textures.emplace_back();
            }
        }
        return part;
    }

    // Declared first and so destroyed last: the folder outlives the files and the reader built on
    // it.
    testing::TempFolder temp;
    std::vector<fs::path> pk3s;
    GameFiles files;
    GameFileReader reader;
    TextureAllowance allowance;
};

// Counts the vertices of a single frame: vertex_count is per frame, while a surface's vertices
// hold all its frames.
std::uint32_t vertices_of(const Md3Model& model) {
    return std::accumulate(model.surfaces.begin(), model.surfaces.end(), 0u,
                           [](std::uint32_t sum, const Md3Surface& s) { return sum + s.vertex_count; });
}

TEST_F(RealModels, SargeWithItsDefaultSkin) {
    PartLoadContext context{reader, "models/players/sarge", "default", {}, {}, {}, {}};
    std::vector<PlayerPart> parts;
    for (std::size_t part = 0; part < player_part_count; ++part) {
        Result<PlayerPart> loaded = load_player_part(context, part);
        // Fatal, because the lines below index parts 0 to 2.
        ASSERT_TRUE(loaded) << loaded.error();
        parts.push_back(std::move(*loaded));
    }
    const Md3Model& lower = parts[0].model;
    const Md3Model& upper = parts[1].model;
    const Md3Model& head = parts[2].model;
    EXPECT_EQ(lower.frame_count, 213u);
    EXPECT_EQ(vertices_of(lower), 278u);
    EXPECT_EQ(lower.tag_names, std::vector<std::string>{"tag_torso"});
    // Tags are stored per frame: 213 frames with one tag name each make 213 entries.
    EXPECT_EQ(lower.tags.size(), 213u);
    EXPECT_EQ(upper.frame_count, 155u);
    EXPECT_EQ(vertices_of(upper), 435u);
    EXPECT_NE(std::find(upper.tag_names.begin(), upper.tag_names.end(), "tag_weapon"), upper.tag_names.end());
    EXPECT_NE(std::find(upper.tag_names.begin(), upper.tag_names.end(), "tag_head"), upper.tag_names.end());
    EXPECT_EQ(head.frame_count, 1u);
    EXPECT_EQ(vertices_of(head), 140u);
    for (const Md3Model* model : {&lower, &upper, &head}) {
        for (const Md3Surface& surface : model->surfaces) {
            // The frames' vertices lie in one array. Summed over its surfaces, the lower part
            // holds 278 * 213 = 59214 of them, and the head, with its single frame, just 140.
            EXPECT_EQ(surface.vertices.size(), std::size_t{surface.vertex_count} * model->frame_count);
        }
    }

    // Each part's skin names the same image, so each part loads it once.
    ASSERT_EQ(context.textures.size(), 3u);
    EXPECT_EQ(context.texture_parts, (std::vector<std::size_t>{0, 1, 2}));
    for (std::size_t part = 0; part < parts.size(); ++part) {
        // An empty optional is unequal to any number, so this also proves that no surface was left
        // without a texture.
        for (const std::optional<std::size_t>& texture : parts[part].surface_textures) EXPECT_EQ(texture, part);
    }
    // The cache key pairs the part number with the path, so the same path under parts 0, 1 and 2
    // counts as three entries. The path also points into another model's folder: a skin is not
    // bound to its own.
    EXPECT_EQ(context.texture_cache.count({0, "models/players/grism/enkiskin.tga"}), 1u);
    EXPECT_GT(context.textures[0].width, 0u);
    // Four bytes for each pixel, with no padding between rows.
    EXPECT_EQ(context.textures[0].rgba.size(), std::size_t{context.textures[0].width} * context.textures[0].height * 4);
}

// The shader names carry no extension, so the loader has to find the stored file by itself; the
// width shows that a real image was decoded.
TEST_F(RealModels, GauntletTexturesStoredInUpperCase) {
    const Md3Model gauntlet = model_at("models/weapons2/gauntlet/gauntlet.md3");
    ASSERT_FALSE(gauntlet.surfaces.empty());
    for (const Md3Surface& surface : gauntlet.surfaces) {
        const std::string& shader = surface.shader;
        EXPECT_EQ(shader.find('.'), std::string::npos) << shader;
        const std::optional<SkinImage> image = load_texture_with_fallback(shader, reader, allowance);
        ASSERT_TRUE(image) << shader;
        EXPECT_EQ(image->width, 512u) << shader;
    }
}

TEST_F(RealModels, LightningFlashNamesNoFile) {
    const Md3Model flash = model_at("models/weapons2/lightning/lightning_flash.md3");
    ASSERT_FALSE(flash.surfaces.empty());
    for (const Md3Surface& surface : flash.surfaces) {
        EXPECT_FALSE(load_texture_with_fallback(surface.shader, reader, allowance)) << surface.shader;
    }
    // The gun from the same folder is the control: its first shader does load, so the misses above
    // come from the flash's own shader and not from the reader or the archives.
    const Md3Model gun = model_at("models/weapons2/lightning/lightning.md3");
    ASSERT_FALSE(gun.surfaces.empty());
    EXPECT_TRUE(load_texture_with_fallback(gun.surfaces[0].shader, reader, allowance)) << gun.surfaces[0].shader;
}

// Walks the archives' own name tables instead of asking the reader, which returns one file per
// path; a model held by both archives is therefore parsed from each.
TEST_F(RealModels, EveryModelOfBothArchivesReads) {
    std::size_t checked = 0;
    for (GameFileSource& source : files.sources) {
        auto* archive = std::get_if<ArchiveSource>(&source);
        // Sources of another kind have no name table of this sort and are passed over.
        if (archive == nullptr) continue;
        for (const auto& [name, entry] : archive->names) {
            if (!name.ends_with(".md3")) continue;
            Result<std::vector<std::uint8_t>> bytes = archive->archive.read_entry(entry.index);
            ASSERT_TRUE(bytes) << name;
            Result<Md3Model> model = parse_md3(*bytes);
            // The message is built only when the expectation fails, so error() is not called on a
            // model that parsed.
            EXPECT_TRUE(model) << archive->path.filename() << " " << name << ": " << model.error();
            ++checked;
        }
    }
    // Without the exact count the test would pass if the loop had found no model at all.
    EXPECT_EQ(checked, 182u);
}

// Adds up the vertices and checks each batch on the way: whole triangles, indices inside the
// batch's own vertices, finite positions and normals of unit length. It uses EXPECT because it
// returns a value.
std::size_t vertex_total(const std::vector<ModelBatch>& batches) {
    std::size_t total = 0;
    for (const ModelBatch& batch : batches) {
        total += batch.vertices.size();
        EXPECT_EQ(batch.indices.size() % 3, 0u);
        for (const std::uint32_t index : batch.indices) EXPECT_LT(index, batch.vertices.size());
        for (const ModelVertex& v : batch.vertices) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            EXPECT_NEAR(std::hypot(v.nx, v.ny, v.nz), 1.0f, 1e-4f);
        }
    }
    return total;
}

TEST_F(RealModels, SargePosedWholeAndStandingOnItsFeet) {
    PlayerModel model = sarge();
    PlayerPose pose;
    // Two neighbouring frames with a fraction of 0.5 and turned body parts make the pose blend and
    // rotate, yet the vertex count must remain the plain sum of the parts: 278 + 435 + 140 = 853.
    pose.legs = {10, 11, 0.5f};
    pose.torso = {20, 21, 0.5f};
    pose.legs_yaw = pose.torso_yaw = 40.0f;
    pose.head_yaw = 60.0f;
    pose.head_pitch = 20.0f;
    EXPECT_EQ(vertex_total(pose_player(model, pose)), 278u + 435u + 140u);

    // The rest frames from its animation.cfg: torso stand at 151, legs idle
    // at 234 less the 63 torso-only frames the lower part does not hold.
    model.animations[22].first_frame = 171;
    // Both rest frames must exist in their parts: 151 is below the upper part's 155 frames, and
    // 234 - 63 = 171 is below the lower part's 213, where 234 itself would be past the end.
    model.animations[11].first_frame = 151;
    const auto [lowest, height] = model_height_range(model);
    EXPECT_LT(lowest, -20.0f);
    EXPECT_GT(height, 45.0f);
    EXPECT_LT(height, 70.0f);

    // Standing, the hand is between the knees and the head.
    pose.legs = {171, 171, 0.0f};
    pose.torso = {151, 151, 0.0f};
    const std::optional<Orientation> hand = weapon_orientation(model, pose);
    ASSERT_TRUE(hand);
    // The height is a span counted up from the lowest point, not a coordinate. With a lowest point
    // of -24 and a height of 60, the hand would have to lie between -24 + 20 = -4 and -24 + 48 =
    // 24.
    EXPECT_GT(hand->origin[2], lowest + height / 3) << hand->origin[2];
    EXPECT_LT(hand->origin[2], lowest + height * 0.8f) << hand->origin[2];
}

TEST_F(RealModels, LightningGunHasNoBarrelAndAnUntexturedFlash) {
    std::size_t textures = 0;
    WeaponModel gun;
    gun.parts.push_back(weapon_part("models/weapons2/lightning/lightning.md3", textures));
    // Texture numbers below this mark belong to the gun itself; whatever the flash or the barrel
    // adds is numbered from here on.
    const std::size_t gun_textures = textures;
    gun.parts.push_back(weapon_part("models/weapons2/lightning/lightning_flash.md3", textures));
    // The gauntlet's barrel is borrowed on purpose: even with a barrel part set, none of its
    // vertices may show up on this gun.
    gun.parts.push_back(weapon_part("models/weapons2/gauntlet/gauntlet_barrel.md3", textures));
    gun.flash = 1;
    gun.barrel = 2;
    ASSERT_GT(gun_textures, 0u);
    // A hand at the origin with identity axes leaves the gun in its own model space.
    const Orientation hand{{0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    const std::vector<ModelBatch> batches = pose_weapon(gun, hand, 1.0f, true);
    std::size_t gun_vertices = 0;
    for (const Md3Surface& surface : gun.parts[0].model.surfaces) gun_vertices += surface.vertex_count;
    EXPECT_EQ(vertex_total(batches), gun_vertices);
    for (const ModelBatch& batch : batches) EXPECT_LT(batch.texture, gun_textures);
    // The flash tag is still found when the flash itself has nothing to draw.
    EXPECT_GT(find_flash_tag(gun)[0], 5.0f);
}

TEST_F(RealModels, GauntletBarrelSpinsAboutItsTag) {
    std::size_t textures = 0;
    WeaponModel gauntlet;
    gauntlet.parts.push_back(weapon_part("models/weapons2/gauntlet/gauntlet.md3", textures));
    gauntlet.parts.push_back(weapon_part("models/weapons2/gauntlet/gauntlet_barrel.md3", textures));
    gauntlet.barrel = 1;
    const Orientation hand{{0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
    // The two calls differ in the third argument alone, so any difference between the results is
    // the barrel's spin.
    const std::vector<ModelBatch> still = pose_weapon(gauntlet, hand, 0.0f, false);
    const std::vector<ModelBatch> spun = pose_weapon(gauntlet, hand, 1.0f, false);
    std::size_t barrel_vertices = 0;
    for (const Md3Surface& surface : gauntlet.parts[1].model.surfaces) barrel_vertices += surface.vertex_count;
    ASSERT_GT(barrel_vertices, 0u);
    std::size_t gun_vertices = 0;
    for (const Md3Surface& surface : gauntlet.parts[0].model.surfaces) gun_vertices += surface.vertex_count;
    EXPECT_EQ(vertex_total(still), gun_vertices + barrel_vertices);

    // The barrel's batch comes last (its textures are its own); about the
    // tag's axis 0 each vertex keeps its place along the axis and its
    // distance from it.
    const Md3Model& gun = gauntlet.parts[0].model;
    const auto name = std::find(gun.tag_names.begin(), gun.tag_names.end(), "tag_barrel");
    ASSERT_NE(name, gun.tag_names.end());
    // tags_of(0) lists the first frame's tags in the order of tag_names, so the name's position is
    // also the tag's index. The identity hand lets this model-space tag be compared with posed
    // vertices directly.
    const Orientation tag = gun.tags_of(0)[static_cast<std::size_t>(name - gun.tag_names.begin())];
    // Splits a vertex's offset from the tag into its projection on axis 0 and the length of what
    // remains. With axis (1, 0, 0) and offset (2, 3, 4) that is 2 along and hypot(0, 3, 4) = 5 for
    // the radius. The axis must have unit length for this to hold.
    auto along_and_radius = [&](const ModelVertex& v) {
        const std::array<float, 3> d{v.x - tag.origin[0], v.y - tag.origin[1], v.z - tag.origin[2]};
        const std::array<float, 3>& a = tag.axes[0];
        const float along = d[0] * a[0] + d[1] * a[1] + d[2] * a[2];
        const float radius = std::hypot(d[0] - along * a[0], d[1] - along * a[1], d[2] - along * a[2]);
        return std::pair{along, radius};
    };
    const std::vector<ModelVertex>& before = still.back().vertices;
    const std::vector<ModelVertex>& after = spun.back().vertices;
    // Proves that the last batch is the whole barrel and keeps the indexing below in range.
    ASSERT_EQ(before.size(), barrel_vertices);
    ASSERT_EQ(after.size(), barrel_vertices);
    bool moved = false;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const auto [along_before, radius_before] = along_and_radius(before[i]);
        const auto [along_after, radius_after] = along_and_radius(after[i]);
        EXPECT_NEAR(along_after, along_before, 1e-3f);
        EXPECT_NEAR(radius_after, radius_before, 1e-3f);
        // A barrel that did not turn would pass both checks above, so at least one vertex has to
        // travel more than 0.5. Not each one can: a vertex on the axis stays where it is.
        moved = moved || std::hypot(after[i].x - before[i].x, after[i].y - before[i].y, after[i].z - before[i].z) > 0.5f;
    }
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace varlo
