// A texture with one holder: its image goes out with the frame that made it
// and its key is freed with the frame in which the holder let it go, also
// when it was moved first.

#include <gtest/gtest.h>

#include <optional>

#include "ui/toolkit.hpp"

namespace varlo::ui {
namespace {

UiFrameOutput empty_frame(UiContext& context) {
    context.begin_frame({}, 64, 64, 1.0f, 0.016f);
    return context.end_frame();
}

TEST(OwnedUiTexture, HandedOverOnceAndFreedWhenLetGo) {
    UiContext context = UiContext::create();
    empty_frame(context);
    std::optional<OwnedUiTexture> held;
    context.begin_frame({}, 64, 64, 1.0f, 0.016f);
    held = context.add_owned_texture({1, 77}, UiImage{1, 1, {1, 2, 3, 4}}, UiFilter::nearest);
    UiFrameOutput made = context.end_frame();
    ASSERT_EQ(made.textures.set.count(UiTextureKey{1, 77}), 1u);
    EXPECT_EQ(made.textures.set.at(UiTextureKey{1, 77}).front().filter, UiFilter::nearest);
    EXPECT_TRUE(made.textures.free.empty());
    EXPECT_TRUE(empty_frame(context).textures.free.empty());
    OwnedUiTexture moved = std::move(*held);
    held.reset();
    EXPECT_TRUE(empty_frame(context).textures.free.empty()) << "the moved-from holder frees nothing";
    { OwnedUiTexture gone = std::move(moved); }
    EXPECT_EQ(empty_frame(context).textures.free, (std::vector<UiTextureKey>{{1, 77}}));
    EXPECT_TRUE(empty_frame(context).textures.free.empty());
}

}  // namespace
}  // namespace varlo::ui
