// What the overlays are handed of the HUD record: the hit feedback's
// crosshair tint and size, the damage numbers as floating texts in points,
// and the target labels with their title colour.

#include "varlo/hud/overlay_fill.hpp"

#include <gtest/gtest.h>

#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/main/app/client_app.hpp"

namespace varlo {
namespace {

TEST(OverlayFill, HitFeedbackAndLabelsReachTheOverlays) {
    testing::ClientHarness harness;
    std::unique_ptr<ClientApp> app = harness.started();
    ASSERT_NE(app, nullptr);
    HudState& hud = app->hud;
    hud.crosshair.size = 64;
    hud.crosshair.tint = {0.5f, 1.0f, 1.0f};
    hud.crosshair_hit = CrosshairHit{{1.0f, 0.5f, 0.0f}, 1.5f};
    hud.damage_numbers = {ShownDamageNumber{300, 150, "42", 0.25f}};
    hud.crosshair_label = TargetLabel{"ann\n100", {640, 380}, std::array<std::uint8_t, 3>{255, 0, 51}, 0.5f};
    hud.head_labels = {TargetLabel{"bob", {10, 20}, std::nullopt, 1.0f}};
    app->ui_paint.pixels_per_point = 1.5f;

    const OverlayView view = overlay_view(*app);
    EXPECT_EQ(view.crosshair_colour, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_FLOAT_EQ(view.crosshair_scale, 3.0f) << "64 / 32, grown by half";
    ASSERT_EQ(view.floating_texts.size(), 1u);
    EXPECT_EQ(view.floating_texts[0].text, "42");
    EXPECT_EQ(view.floating_texts[0].position, (std::array<float, 2>{200.0f, 100.0f})) << "pixels to points";
    EXPECT_FLOAT_EQ(view.floating_texts[0].opacity, 0.25f);
    ASSERT_TRUE(view.marker_label);
    EXPECT_EQ(view.marker_label->text, "ann\n100");
    EXPECT_EQ(view.marker_label->first_line_colour, (std::array<float, 3>{1.0f, 0.0f, 0.2f}));
    EXPECT_FLOAT_EQ(view.marker_label->opacity, 0.5f);
    ASSERT_EQ(view.marker_labels.size(), 1u);
    EXPECT_EQ(view.marker_labels[0].first_line_colour, std::nullopt);
}

}  // namespace
}  // namespace varlo
