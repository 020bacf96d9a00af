// The preview's framing as the GPU draws it: a square weapon plate posed,
// merged and framed by the preview step's own functions, drawn by the real
// renderer into the 256 x 256 target on the dark clear, fills the middle of
// the image and leaves its corners to the clear, whatever the turn.

#include <gtest/gtest.h>

#include "render/preview.hpp"
#include "tests/render/gl_fixture.hpp"
#include "varlo/view/preview_step.hpp"

namespace varlo::testing {
namespace {

// A 20 x 20 plate standing upright in the y-z plane at x = 100, y 50..70.
PlayerPart plate(std::size_t texture) {
    Md3Surface surface;
    surface.name = "plate";
    surface.triangles = {{0, 1, 2}, {0, 2, 3}};
    surface.tex_coords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    surface.vertex_count = 4;
    for (const std::array<float, 3>& corner :
         {std::array<float, 3>{100, 50, 0}, {100, 70, 0}, {100, 70, 20}, {100, 50, 20}}) {
        surface.vertices.push_back(Md3Vertex{corner, {1, 0, 0}});
    }
    PlayerPart part;
    part.model.frame_count = 1;
    part.model.surfaces.push_back(std::move(surface));
    part.surface_textures = {texture};
    return part;
}

class PreviewOnTheGpu : public GlFixture {};

TEST_F(PreviewOnTheGpu, ThePlateFillsTheMiddleAndTheCornersKeepTheClear) {
    WeaponModel weapon;
    weapon.parts.push_back(plate(0));
    weapon.texture_ids = {solid_texture(*renderer, {255, 0, 0, 255})};
    for (const float angle : {0.0f, 150.0f}) {
        std::vector<PosedBatch> batches = posed_weapon_preview(weapon, angle, false);
        std::vector<ModelDrawItem> items;
        merge_model_batches(items, batches, false);
        const PreviewCamera camera = preview_camera(items);
        std::vector<ModelDraw> draws;
        for (ModelDrawItem& item : items) {
            ModelDraw draw;
            draw.vertices = std::move(item.vertices);
            draw.indices = std::move(item.indices);
            draw.texture = item.texture;
            draws.push_back(std::move(draw));
        }
        ASSERT_TRUE(render_preview(*renderer, camera.view_proj, draws, {0.07f, 0.07f, 0.07f, 1.0f}));
        const Result<CapturedFrame> image = capture_preview(*renderer);
        ASSERT_TRUE(image) << image.error();
        const Rgba clear{18, 18, 18, 255};
        // The model pass shades by the normal: red, darker as the plate turns away.
        const Rgba middle = pixel_at(*image, 128, 128);
        EXPECT_GT(middle[0], 120) << angle;
        EXPECT_LT(std::max(middle[1], middle[2]), 20) << angle;
        for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{3, 3}, {252, 3}, {3, 252}, {252, 252}}) {
            EXPECT_TRUE(near_rgba(pixel_at(*image, x, y), clear, 3)) << angle << " at " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace varlo::testing
