// The free game data's sarge posed and drawn with its default skin, seen
// from the front: the silhouette matches where its posed vertices project.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/game_files.hpp"
#include "model/posing.hpp"
#include "render/scene.hpp"
#include "render/textures.hpp"
#include "tests/render/gl_fixture.hpp"
#include "tests/render/model_draws.hpp"
#include "tests/render/scene_draw.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_data.hpp"

namespace varlo::testing {
namespace {

using RealModelDraw = GlFixture;

TEST_F(RealModelDraw, SargeFromTheFrontFillsItsProjectedOutline) {
    const std::optional<std::filesystem::path> pak0 = game_pk3("pak0.pk3");
    if (!pak0) GTEST_SKIP() << missing_game_data("pak0.pk3");
    TempFolder temp;
    GameFiles files = build_game_files(temp / "data", make_classic_folder(temp / "classic", {*pak0}));
    PartLoadContext context{game_file_reader(files), "models/players/sarge", "default", {}, {}, {}, {}};
    PlayerModel sarge;
    for (PlayerPart* part : {&sarge.lower, &sarge.upper, &sarge.head}) {
        Result<PlayerPart> loaded = load_player_part(context, static_cast<std::size_t>(part - &sarge.lower));
        ASSERT_TRUE(loaded) << loaded.error();
        *part = std::move(*loaded);
    }
    std::vector<TextureId> textures;
    for (const SkinImage& image : context.textures) {
        Result<TextureId> id = add_texture(*renderer, ImageView{image.width, image.height, image.rgba});
        ASSERT_TRUE(id) << id.error();
        textures.push_back(*id);
    }

    const std::vector<ModelBatch> batches = pose_player(sarge, PlayerPose{});
    const std::vector<ModelDraw> draws = model_draws(batches, textures);
    // Looking along -x at the model's middle, 1.5 units a pixel.
    const Matrix4 view = ortho_view({0, 0, 4}, {1, 0, 0}, 1.5f, target_width, target_height, 32, 24, 256);
    SceneInputs inputs = world_scene(view, false);
    inputs.models = draws;

    // Where the vertices of the drawn triangles land, in pixel columns and rows.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (const ModelBatch& batch : batches) {
        for (const std::uint32_t index : batch.indices) {
            const ModelVertex& v = batch.vertices[index];
            const float cx = view[0] * v.x + view[4] * v.y + view[8] * v.z + view[12];
            const float cy = view[1] * v.x + view[5] * v.y + view[9] * v.z + view[13];
            const float cw = view[3] * v.x + view[7] * v.y + view[11] * v.z + view[15];
            const float px = (cx / cw + 1) * 0.5f * static_cast<float>(target_width);
            const float py = (1 - cy / cw) * 0.5f * static_cast<float>(target_height);
            left = std::min(left, px);
            right = std::max(right, px);
            top = std::min(top, py);
            bottom = std::max(bottom, py);
        }
    }

    const Rgba background{0, 255, 0, 255};
    frame({0, 1, 0, 1});
    const CapturedFrame shot = frame({0, 1, 0, 1}, [&] { EXPECT_TRUE(draw_scene(*renderer, inputs)); });
    int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
    for (std::uint32_t y = 0; y < shot.height; ++y) {
        for (std::uint32_t x = 0; x < shot.width; ++x) {
            if (near_rgba(pixel_at(shot, x, y), background, 8)) continue;
            x0 = std::min(x0, static_cast<int>(x));
            x1 = std::max(x1, static_cast<int>(x));
            y0 = std::min(y0, static_cast<int>(y));
            y1 = std::max(y1, static_cast<int>(y));
        }
    }
    ASSERT_GE(x1, 0) << "nothing drawn";
    // A pixel is covered when its centre is inside: the box of covered
    // pixels runs from floor(edge) to ceil(edge) - 1, within a pixel.
    EXPECT_NEAR(x0, std::floor(left), 1);
    EXPECT_NEAR(x1 + 1, std::ceil(right), 1);
    EXPECT_NEAR(y0, std::floor(top), 1);
    EXPECT_NEAR(y1 + 1, std::ceil(bottom), 1);
    EXPECT_GT(y1 - y0, 20) << "a figure, not a speck";
}

}  // namespace
}  // namespace varlo::testing
