// The model list and the three model slots: finding a loaded model by name
// in any letter case, the bright variant, the start-up lines, the slot
// lines and fallbacks, and the model each player is drawn with.

#include <gtest/gtest.h>

#include "tests/varlo/players/model_folders.hpp"
#include "varlo/players/model_list.hpp"
#include "varlo/players/model_slots.hpp"

namespace varlo::testing {
namespace {

using Lines = std::vector<std::string>;

// Gives the tests a folder with two players, keel with a default and a bright skin and sarge with
// a default skin alone, plus the model list, slots and logs that successive calls share. Indices,
// texture counts and report lines therefore build up within a test, and the order of its calls
// matters.
class ModelList : public ::testing::Test {
protected:
    void SetUp() override {
        write_player_folder(folder.data(), {.name = "keel", .low = -24, .high = 16});
        // The second call writes the same parts again and adds the bright skins and image. The
        // config is left out because the first call already wrote it.
        write_player_folder(folder.data(), {.name = "keel", .skin = "bright", .write_config = false});
        write_player_folder(folder.data(), {.name = "sarge", .low = -24, .high = 32});
        // The game files are built once the folders are on disk, so that the models can be found.
        files = folder.files();
    }

    Result<FoundModel> find(std::string_view name) {
        // A new creator is made per call, but they share one log, so made.size() counts textures
        // over the whole test.
        return find_or_load_player_model(models, name, textures.creator(), files);
    }

    bool update(std::string_view force, std::string_view enemy, std::string_view own) {
        // The three texts go to slots 0, 1 and 2 in this order: forced, enemy, own.
        return update_model_slots(slots, {force, enemy, own}, models, textures.creator(), files, report.sink());
    }

    DataFolder folder;
    GameFiles files;
    TextureLog textures;
    ReportLog report;
    PlayerModelList models;
    ModelSlots slots;
};

TEST_F(ModelList, FindsALoadedModelInAnyLetterCase) {
    Result<FoundModel> keel = find("keel");
    ASSERT_TRUE(keel) << keel.error();
    EXPECT_EQ(keel->index, 0u);
    EXPECT_TRUE(keel->newly_loaded);
    ASSERT_NE(models[0].bright, nullptr);
    EXPECT_EQ(models[0].bright->name, "keel");
    // Three parts with one image each, for two skins, make six textures.
    EXPECT_EQ(textures.made.size(), 6u) << "default and bright skins";

    // An unchanged texture count shows that the loaded model was returned without reading its
    // files again.
    Result<FoundModel> again = find("KeEl");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->index, 0u);
    EXPECT_FALSE(again->newly_loaded);
    EXPECT_EQ(textures.made.size(), 6u);

    Result<FoundModel> sarge = find("sarge");
    ASSERT_TRUE(sarge);
    EXPECT_EQ(sarge->index, 1u);
    EXPECT_EQ(models[1].bright, nullptr) << "a missing bright skin is dropped silently";

    Result<FoundModel> missing = find("nobody");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no animation.cfg");
    // The failed load adds no entry, so the indices of keel and sarge stay valid.
    EXPECT_EQ(models.size(), 2u);
}

TEST_F(ModelList, StartUpLoadsKeelThenSantaWithTheirLines) {
    load_startup_player_models(models, textures.creator(), files, report.sink());
    // keel is 40 units tall and is scaled up to 50.4, reported as 50. The fixture has no santa
    // folder, so that load fails with a line and the list keeps just keel.
    EXPECT_EQ(report.lines, (Lines{"player model keel loaded (50 units tall)", "player model santa: no animation.cfg"}));
    ASSERT_EQ(models.size(), 1u);
    EXPECT_NE(models[0].bright, nullptr);

    // Santa without a bright skin, keel missing: santa becomes model 0.
    DataFolder other;
    write_player_folder(other.data(), {.name = "santa", .low = -30, .high = 30});
    GameFiles other_files = other.files();
    PlayerModelList other_models;
    ReportLog other_report;
    load_startup_player_models(other_models, textures.creator(), other_files, other_report.sink());
    // santa's 60 units lie within the permitted heights and are not scaled. The missing bright
    // skin gets a line here, unlike in find_or_load_player_model, but the model itself is kept.
    EXPECT_EQ(other_report.lines, (Lines{"player model keel: no animation.cfg", "player model santa loaded (60 units tall)",
                                         "player model santa: no bright skin (no lower_bright.skin)"}));
    ASSERT_EQ(other_models.size(), 1u);
    EXPECT_EQ(other_models[0].name, "santa");
}

TEST_F(ModelList, SlotsLoadOnChangeAndSayWhatTheyChose) {
    // keel is loaded beforehand, so the first slot change finds it in the list, while sarge has to
    // be loaded from its folder later on.
    ASSERT_TRUE(find("keel"));
    EXPECT_FALSE(update("", "", "")) << "nothing changed from the empty start";

    EXPECT_TRUE(update("KeEl", "", ""));
    EXPECT_TRUE(report.lines.empty()) << "an already loaded model is taken silently";
    EXPECT_EQ(slots[0].model, 0u);

    EXPECT_TRUE(update("KeEl", "", "sarge"));
    // sarge is new to the list, so taking it for the own body is reported, and it becomes model 1.
    EXPECT_EQ(report.lines, (Lines{"cg_ownmodel: you are drawn as sarge"}));
    // The last two arguments are the player being drawn and the own player. Player 3 is the own
    // body here and player 4 is someone else.
    EXPECT_EQ(model_for_player(slots, models.size(), 3, 3), 1u);
    EXPECT_EQ(model_for_player(slots, models.size(), 4, 3), 0u);

    report.lines.clear();
    // The first call sees new text, tries the load and reports. The second sees the same text and
    // returns false, leaving one line in the log.
    EXPECT_TRUE(update("KeEl", "nowhere", "sarge"));
    EXPECT_FALSE(update("KeEl", "nowhere", "sarge"));
    EXPECT_EQ(report.lines, (Lines{"cg_enemymodel: can't load model nowhere (no animation.cfg)"}))
        << "a failed name is tried again only when its text changes";
    EXPECT_EQ(model_for_player(slots, models.size(), 4, 3), 0u) << "other players fall back to slot 0";

    report.lines.clear();
    // Clearing a name counts as a change and returns true, but it gives nothing to load or report.
    EXPECT_TRUE(update("KeEl", "nowhere", ""));
    EXPECT_TRUE(report.lines.empty());
    EXPECT_EQ(model_for_player(slots, models.size(), 3, 3), 0u) << "the own body falls back to cg_forcemodel's";

    EXPECT_TRUE(update("", "sarge", ""));
    EXPECT_TRUE(report.lines.empty());
    // Player 0 is now the own body, with slots 0 and 2 empty. The enemy slot holds sarge but is
    // not used for the own body, so the choice falls to model 0.
    EXPECT_EQ(model_for_player(slots, models.size(), 0, 0), 0u) << "model 0 without any slot";
    EXPECT_EQ(model_for_player(slots, models.size(), 1, 0), 1u);
    EXPECT_EQ(slots[1].last_text, "sarge");
}

TEST_F(ModelList, TheChainForEachKindOfPlayer) {
    ModelSlots chosen;
    const auto with = [](std::optional<std::size_t> force, std::optional<std::size_t> enemy,
                         std::optional<std::size_t> own) {
        ModelSlots s;
        s[0].model = force;
        s[1].model = enemy;
        s[2].model = own;
        return s;
    };
    // The own body takes slot 2, then slot 0, then model 0; other players take slot 1, then slot
    // 0, then model 0. An empty list gives no model. With force 2 and enemy 1, the own body gets 2
    // and the others get 1.
    const struct {
        ModelSlots slots;
        std::size_t count;
        std::optional<std::size_t> own, other;
    } cases[] = {
        {with(std::nullopt, std::nullopt, std::nullopt), 0, std::nullopt, std::nullopt},
        {with(std::nullopt, std::nullopt, std::nullopt), 3, 0, 0},
        {with(2, std::nullopt, std::nullopt), 3, 2, 2},
        {with(2, 1, std::nullopt), 3, 2, 1},
        {with(2, 1, 0), 3, 0, 1},
        {with(std::nullopt, 1, 2), 3, 2, 1},
    };
    for (const auto& c : cases) {
        // Player 5 drawn while the own player is 5 takes the own chain; player 6 takes the other
        // one.
        EXPECT_EQ(model_for_player(c.slots, c.count, 5, 5), c.own);
        EXPECT_EQ(model_for_player(c.slots, c.count, 6, 5), c.other);
    }
}

}  // namespace
}  // namespace varlo::testing
