// The library's previews: the model request of a pick, the model status
// from what the main loop drew, the images loaded at a click (surfaces,
// sky faces, data-folder images measured before decoding), their textures
// freed with the pick, and the preview area's texts and image boxes.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/varlo/library/library_fixture.hpp"
#include "varlo/library/library_preview.hpp"

namespace varlo {
namespace {

using testing::LibraryFixture;
using testing::png_of;
using testing::write_file;

// Places in library_entries(), covering the kinds with a model, with images and with no preview at
// all.
constexpr std::size_t floors = 0, sky = 2, own_model = 3, lightning_gun = 6, lightning_flash = 7, crosshair = 8,
                      shadow = 9, font = 10, hit0 = 11;

// A state as it stands after a click, made without drawing a frame. The empty image list means
// "loaded, nothing to show", which a model pick also carries, since its picture is drawn
// elsewhere.
LibraryState picked(std::size_t entry, std::string name) {
    LibraryState state;
    state.selected = entry;
    state.pick = LibraryPick{std::move(name), entry, std::vector<PreviewImage>{}};
    return state;
}

// The weapon model and its flash share the name "lightning", so the kind has to come from the
// entry. A blank name, an entry that is not a model, an entry index beyond the list and a missing
// pick each give no request.
TEST(LibraryPreviewRequest, ByTheEntryOfThePickWithTheNameTrimmed) {
    EXPECT_EQ(library_preview_request(picked(lightning_flash, "lightning")),
              (PreviewRequest{PreviewKind::weapon_flash, "lightning"}));
    EXPECT_EQ(library_preview_request(picked(lightning_gun, "lightning")),
              (PreviewRequest{PreviewKind::weapon_model, "lightning"}));
    EXPECT_EQ(library_preview_request(picked(own_model, "  keel ")), (PreviewRequest{PreviewKind::player_model, "keel"}));
    EXPECT_FALSE(library_preview_request(picked(own_model, "   ")));
    EXPECT_FALSE(library_preview_request(picked(crosshair, "a.png")));
    EXPECT_FALSE(library_preview_request(picked(99, "keel")));
    EXPECT_FALSE(library_preview_request(LibraryState{}));
}

// The status stays at loading until the drawn preview matches the request in both kind and name,
// so a picture left from an earlier pick is never taken for the new one.
TEST(LibraryPreviewRequest, TheStatusComesFromWhatWasDrawnForThatKindAndName) {
    LibraryState state = picked(own_model, "keel");
    EXPECT_TRUE(std::holds_alternative<ModelLoading>(model_preview_status(state)));
    // The right name under the wrong kind: still loading.
    state.shown_preview = ShownPreview{PreviewKind::weapon_model, "keel", std::nullopt};
    EXPECT_TRUE(std::holds_alternative<ModelLoading>(model_preview_status(state)));
    state.shown_preview = ShownPreview{PreviewKind::player_model, "keel", std::nullopt};
    EXPECT_TRUE(std::holds_alternative<ModelReady>(model_preview_status(state)));
    // A match with an error gives the error's text in place of ready.
    state.shown_preview = ShownPreview{PreviewKind::player_model, "keel", "no such model"};
    EXPECT_EQ(model_preview_status(state), (ModelPreviewStatus{std::string("no such model")}));
    // Entries without a model hold monostate, which is distinct from loading, so an image pick
    // does not wait for a model.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(model_preview_status(picked(crosshair, "a.png"))));
}

// Calls the loader directly, without the screen or a click, to look at its result: either a list
// of images or an error text.
struct LoadFixture : LibraryFixture {
    PickPreview load(std::size_t entry, std::string_view name) {
        PickPreview loaded;
        // Loading needs the toolkit context, which the driver hands out only within a frame, so
        // the result is carried out by reference.
        driver.frame([&](ui::UiContext& context, Instant) {
            loaded = load_pick_preview(library_entries()[entry], name, game_files, data, context);
        });
        return loaded;
    }
    static std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes(const PickPreview& loaded) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // std::get throws when the variant holds an error text, so an unexpected load failure
        // fails the test here and is not taken for an empty list.
        for (const PreviewImage& image : std::get<std::vector<PreviewImage>>(loaded)) {
            out.emplace_back(image.width, image.height);
        }
        return out;
    }
    // Gives a fixed marker when the load succeeded, so a comparison with an expected error fails
    // with a readable message.
    static std::string error(const PickPreview& loaded) {
        const std::string* text = std::get_if<std::string>(&loaded);
        return text ? *text : "(images)";
    }
};

// Surfaces and skies are named without an extension and looked up among the sources; a folder
// image is named by its whole file name. The two image sizes differ in width and height, so a swap
// of the two would show.
TEST(LoadPickPreview, SurfacesSkiesAndFolderImagesLoadAndTheOtherKindsGiveNone) {
    LoadFixture f;
    write_file(f.data / "textures/rock.png", png_of(4, 2));
    write_file(f.data / "crosshairs/dot.png", png_of(3, 5));
    for (const char* face : {"rt", "bk", "lf", "ft", "up", "dn"}) {
        write_file(f.data / fmt::format("textures/skies/dusk_{}.png", face), png_of(8, 8));
    }
    EXPECT_EQ(LoadFixture::sizes(f.load(floors, "rock")), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{4, 2}}));
    EXPECT_EQ(LoadFixture::sizes(f.load(crosshair, "dot.png")),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 5}}));
    EXPECT_EQ(LoadFixture::sizes(f.load(sky, "skies/dusk")).size(), 6u);
    // Kinds without still images give an empty list and no error, even for a name that exists
    // nowhere.
    for (std::size_t entry : {own_model, lightning_gun, hit0, font}) {
        EXPECT_TRUE(LoadFixture::sizes(f.load(entry, "anything")).empty()) << entry;
    }
    // A blank name stands for the default, so no file is looked for.
    EXPECT_TRUE(LoadFixture::sizes(f.load(crosshair, "  ")).empty());
    EXPECT_EQ(LoadFixture::error(f.load(floors, "nosuch")),
              "no image called nosuch (a png, tga or jpg in your .varlo/textures folder)");
}

// The error names the face that failed, dusk_bk, and not the sky. The five faces that are present
// are not shown as a partial set.
TEST(LoadPickPreview, ASkyFailsWithItsFirstMissingFace) {
    LoadFixture f;
    for (const char* face : {"rt", "lf", "ft", "up", "dn"}) {
        write_file(f.data / fmt::format("textures/dusk_{}.png", face), png_of(8, 8));
    }
    EXPECT_EQ(LoadFixture::error(f.load(sky, "dusk")),
              "no image called dusk_bk (a png, tga or jpg in your .varlo/textures folder)");
}

TEST(LoadPickPreview, FolderImagesAreReadByContentAndMeasuredBeforeDecoding) {
    LoadFixture f;
    write_file(f.data / "crosshairs/x.png", "just some words");
    // PNG bytes under a .tga name: the content decides the format, so this one loads.
    write_file(f.data / "shadows/oddly.tga", png_of(2, 2));
    // 20000 x 20000 of one colour: a small file whose pixels would take 1.6 GB.
    std::vector<std::uint8_t> row(20000 * 3, 40);
    std::string huge;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
    };
    // One row written, its header patched to claim 20000 rows: the size is
    // all the header check may read.
    stbi_write_png_to_func(append, &huge, 20000, 1, 3, row.data(), 0);
    // A PNG keeps its height big-endian in bytes 20 to 23. Writing 0x4e and 0x20 into the last two
    // turns 1 into 78 * 256 + 32 = 20000, while the pixel data still holds a single row.
    huge[22] = static_cast<char>(0x4e);
    huge[23] = static_cast<char>(0x20);
    write_file(f.data / "crosshairs/huge.png", huge);
    // Three different failures follow, each with its own text: content that is no image, a side
    // over 2048 pixels, and a file that cannot be opened.
    EXPECT_EQ(LoadFixture::error(f.load(crosshair, "x.png")), "x.png isn't an image this game reads");
    EXPECT_EQ(LoadFixture::error(f.load(crosshair, "huge.png")),
              "huge.png is 20000x20000, too big (at most 2048 pixels a side)");
    EXPECT_EQ(LoadFixture::sizes(f.load(shadow, "oddly.tga")),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 2}}));
    EXPECT_EQ(LoadFixture::error(f.load(crosshair, "gone.png")),
              fmt::format("can't read {}: No such file or directory", (f.data / "crosshairs/gone.png").string()));
}

// Changes the state step by step and draws a frame after each change, from no pick through
// loading, ready and failed to a blank name. Each step leaves the older state in place, so it also
// shows which text wins.
TEST(LibraryPreviewArea, TextsInTheirOrderOfPrecedence) {
    LibraryFixture f;
    write_file(f.data / "crosshairs/x.png", "words");
    f.state.selected = own_model;
    f.frame();
    EXPECT_TRUE(f.shows("(preview)"));
    f.state.pick = LibraryPick{"keel", own_model, std::vector<PreviewImage>{}};
    f.frame();
    EXPECT_TRUE(f.shows("loading..."));
    f.state.shown_preview = ShownPreview{PreviewKind::player_model, "keel", std::nullopt};
    f.frame();
    const ui::WidgetRecord* model = f.widget("model preview");
    // Stops the test here, as the next lines read through the pointer.
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rect.GetWidth(), 136.0f);
    EXPECT_EQ(model->rect.GetHeight(), 136.0f);
    f.state.shown_preview->error = "no such model";
    f.frame();
    EXPECT_TRUE(f.shows("can't show it: no such model"));
    // shown_preview still holds the error from the step above; a blank name must win over it.
    f.state.pick = LibraryPick{"   ", own_model, std::vector<PreviewImage>{}};
    f.frame();
    EXPECT_TRUE(f.shows("(nothing: the default)"));
    // From here the pick is made by real clicks, so the text comes from the loader's own error and
    // not from a state set by hand.
    f.select("crosshair");
    f.click("x.png");
    EXPECT_TRUE(f.shows("can't show it: x.png isn't an image this game reads"));
}

// The click only makes the request; the picture is drawn outside the screen, so the area has to
// say "loading..." until shown_preview reports the same kind and name.
TEST(LibraryPreviewArea, ANewModelRequestShowsLoadingInItsFrameAndTheTargetOnceDrawn) {
    LibraryFixture f;
    write_file(f.data / "models/players/keel/animation.cfg", "x");
    f.select("your model");
    f.click("keel");
    EXPECT_TRUE(f.shows("loading..."));
    // What the main loop does after the menu frame.
    f.state.shown_preview = ShownPreview{PreviewKind::player_model, "keel", std::nullopt};
    f.frame();
    EXPECT_TRUE(f.shows("model preview"));
    // Kept through a reset: picking it again shows it at once.
    reset_library_state(f.state);
    // The second click lands on the same row, and without the wait it would count as a double
    // click and use the model.
    f.pause();
    f.click("keel");
    EXPECT_TRUE(f.shows("model preview"));
}

// At 320 points wide the list leaves 320 - 206 = 114 points for all the rest, so six boxes would
// shrink too far without the lower limit.
TEST(LibraryPreviewArea, SixSkyFacesShareANarrowAreaInBoxesOfAtLeastSixteenPoints) {
    LibraryFixture f(320, 900);  // the entry list takes 206 points of it
    for (const char* face : {"rt", "bk", "lf", "ft", "up", "dn"}) {
        // Only "rt" begins with an r, so that face is 16x8 and the other five are 8x8. Both sizes
        // must come out 16 points wide, while the captions still give the true sizes.
        write_file(f.data / fmt::format("textures/dusk_{}.png", face), png_of(8 + (face[0] == 'r' ? 8 : 0), 8));
    }
    f.select("sky");
    f.click("dusk");
    for (int i = 0; i < 6; ++i) {
        // Each image scaled into its box: 16 points wide at the least.
        const ui::WidgetRecord* image = f.widget(fmt::format("library preview {}", i));
        ASSERT_NE(image, nullptr) << i;
        EXPECT_EQ(image->rect.GetWidth(), 16.0f) << i;
    }
    // The faces stand side by side in index order, not stacked.
    EXPECT_LT(f.widget("library preview 0")->rect.Min.x, f.widget("library preview 1")->rect.Min.x);
    EXPECT_TRUE(f.shows("16x8"));
    EXPECT_TRUE(f.shows("8x8"));
}

// Each pick uploads its image under a new key, and the key must be freed once the pick is
// replaced; otherwise browsing a long list would keep adding textures.
TEST(LibraryPreviewArea, EveryTextureOfAReplacedPickIsFreed) {
    LibraryFixture f;
    write_file(f.data / "crosshairs/a.png", png_of(2, 2, 10));
    write_file(f.data / "crosshairs/b.png", png_of(2, 2, 90));
    f.select("crosshair");
    // 50 rounds of two picks make 100 uploads. The last pick is still on show after the loop, so
    // 99 keys are freed by then.
    for (int i = 0; i < 50; ++i) {
        f.click("a.png");
        f.click("b.png");
    }
    EXPECT_EQ(f.set_keys.size(), 100u);
    EXPECT_EQ(std::set<std::uint64_t>(f.set_keys.begin(), f.set_keys.end()).size(), 100u) << "a key each";
    EXPECT_EQ(f.freed_keys.size(), 99u);
    // Choosing another entry drops the pick, which frees the one texture left.
    f.select("player shadow");
    EXPECT_EQ(f.freed_keys.size(), 100u);
    // Sorted because keys may be freed in another order than they were set; what counts is that
    // the two lists hold the same keys, each as often.
    std::ranges::sort(f.set_keys);
    std::ranges::sort(f.freed_keys);
    EXPECT_EQ(f.set_keys, f.freed_keys);
    // Preview images must stay clear of keys 1 and 2 of the same owner.
    EXPECT_TRUE(std::ranges::none_of(f.set_keys, [](std::uint64_t n) { return n == 1 || n == 2; }));
}

}  // namespace
}  // namespace varlo
