// Weapon models from generated folders: gun alone or with barrel and flash,
// a named flash, every failure text through the report line, each image
// path read once, textures in image order, and the lightning gun's change
// with its fall-back to the default.

#include <gtest/gtest.h>

#include "model/posing.hpp"
#include "tests/varlo/players/model_folders.hpp"
#include "varlo/players/weapon_model_loader.hpp"

namespace varlo::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Writes five weapon folders before each test, so a test may add, spoil or remove some without
// touching the others. Files are found through the index, which is built again after each such
// change.
class WeaponModelLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // The first flag adds a barrel and the second a flash, so lightning has a flash only,
        // gauntlet a barrel only and plain neither.
        write_weapon_folder(folder.data(), "lightning", false, true);
        write_weapon_folder(folder.data(), "gauntlet", true, false);
        write_weapon_folder(folder.data(), "plain", false, false);
        write_weapon_folder(folder.data(), "plasma", false, true);
        write_weapon_folder(folder.data(), "railgun", true, false);
        files = folder.files();
    }

    // Without a flash name the gun's own flash is used if there is one, and its absence is no
    // error. A flash that is named has to exist.
    std::optional<WeaponModel> load(std::string_view name, std::optional<std::string_view> flash = std::nullopt) {
        return load_weapon_model(name, flash, textures.creator(), files, report.sink());
    }

    DataFolder folder;
    GameFiles files;
    TextureLog textures;
    ReportLog report;
};

TEST_F(WeaponModelLoad, GunWithItsOptionalBarrelAndFlash) {
    const struct {
        const char* name;
        std::size_t parts;
        std::optional<std::size_t> barrel, flash;
    } cases[] = {{"plain", 1, std::nullopt, std::nullopt}, {"gauntlet", 2, 1, std::nullopt}, {"lightning", 2, std::nullopt, 1}};
    for (const auto& c : cases) {
        // Cleared so that the count and the ids of each weapon start again from 0.
        textures.made.clear();
        std::optional<WeaponModel> weapon = load(c.name);
        ASSERT_TRUE(weapon) << c.name << ": " << report.lines.back();
        EXPECT_EQ(weapon->parts.size(), c.parts) << c.name;
        EXPECT_EQ(weapon->barrel, c.barrel) << c.name;
        EXPECT_EQ(weapon->flash, c.flash) << c.name;
        // Each generated part brings one image of its own, so parts, images and textures come to
        // the same number.
        EXPECT_EQ(weapon->images.size(), c.parts) << c.name;
        EXPECT_EQ(textures.made.size(), c.parts) << c.name;
        std::vector<std::size_t> ids;
        for (std::size_t i = 0; i < c.parts; ++i) ids.push_back(i);
        EXPECT_EQ(weapon->texture_ids, ids) << c.name;
    }
    EXPECT_TRUE(report.lines.empty());
}

TEST_F(WeaponModelLoad, ANamedFlashComesFromItsOwnFolder) {
    std::optional<WeaponModel> weapon = load("gauntlet", "plasma");
    ASSERT_TRUE(weapon) << report.lines.back();
    // The gauntlet has no flash but does have a barrel: gun 0, barrel 1, and the borrowed flash
    // behind them.
    ASSERT_EQ(weapon->flash, 2u);
    EXPECT_EQ(weapon->parts[2].model.surfaces[0].name, "models/weapons2/plasma/plasma_flash");
    EXPECT_EQ(find_flash_tag(*weapon), (std::array<float, 3>{0, 0, 2}));
}

TEST_F(WeaponModelLoad, FailureTextsReachTheReportLine) {
    // Only the four letters that open an md3 file, so the length check is what fails.
    write_file(folder.data() / "models/weapons2/broken/broken.md3", "IDP3");
    write_weapon_folder(folder.data(), "badbarrel", true, false);
    // Long enough to get past the length check, so the wrong opening letters are reported. It also
    // shows that a barrel that exists but can't be read fails the whole weapon, unlike one that is
    // absent.
    write_file(folder.data() / "models/weapons2/badbarrel/badbarrel_barrel.md3", "nonsense, not a model at all......");
    // The last flag leaves out the images. The models load, but a weapon without a single readable
    // texture is refused.
    write_weapon_folder(folder.data(), "bare", true, true, false);
    files = folder.files();
    const struct {
        const char* name;
        std::optional<std::string_view> flash;
        const char* line;
    } cases[] = {
        {"a/b", std::nullopt, "a/b model: 'a/b' isn't a model name (letters, digits, _ and - only)"},
        {"a.b", std::nullopt, "a.b model: 'a.b' isn't a model name (letters, digits, _ and - only)"},
        {"lightning", "../x", "lightning model: '../x' isn't a model name (letters, digits, _ and - only)"},
        {"missing", std::nullopt, "missing model: no models/weapons2/missing/missing.md3"},
        {"lightning", "railgun", "lightning model: no models/weapons2/railgun/railgun_flash.md3"},
        {"broken", std::nullopt, "broken model: models/weapons2/broken/broken.md3: md3 file too short"},
        {"badbarrel", std::nullopt, "badbarrel model: models/weapons2/badbarrel/badbarrel_barrel.md3: not an md3 file"},
        {"bare", std::nullopt, "bare model: none of its textures could be read"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison also proves that a failure gives exactly one
        // line.
        report.lines.clear();
        EXPECT_FALSE(load(c.name, c.flash)) << c.name;
        EXPECT_EQ(report.lines, (Lines{c.line})) << c.name;
    }
    // All of these cases fail before the first texture is created, so nothing is left behind in
    // the renderer.
    EXPECT_TRUE(textures.made.empty());

    // The gauntlet needs two textures, so the first is made and the second is refused.
    textures.fail_after = 1;
    report.lines.clear();
    EXPECT_FALSE(load("gauntlet"));
    EXPECT_EQ(report.lines, (Lines{"gauntlet model: out of texture memory"}));
    EXPECT_EQ(textures.made.size(), 1u) << "the texture made before the failure stays";
}

TEST_F(WeaponModelLoad, EachImagePathIsReadOnce) {
    // The flash's surface names the gun's image in another letter case.
    const fs::path gun_folder = folder.data() / "models/weapons2/twin";
    write_file(gun_folder / "twin.md3", part_md3({"models/weapons2/twin/skin"}, 0, 4));
    write_file(gun_folder / "twin_flash.md3", part_md3({"MODELS/weapons2/twin/SKIN", "models/weapons2/twin/glow"}, 0, 1));
    // The two images differ in width, 3 and 5, so the sizes logged below tell which was read and
    // in what order.
    write_file(folder.data() / "models/weapons2/twin/skin.tga", tga_image(3, 1));
    write_file(folder.data() / "models/weapons2/twin/glow.png", tga_image(5, 1));  // found by its stem
    files = folder.files();
    std::optional<WeaponModel> weapon = load("twin");
    ASSERT_TRUE(weapon) << report.lines.back();
    ASSERT_EQ(weapon->images.size(), 2u);
    EXPECT_EQ(weapon->parts[0].surface_textures, (std::vector<std::optional<std::size_t>>{0}));
    // Surfaces point into the shared image list. The flash's first surface finds the gun's image 0
    // despite its capitals, and only its second adds a new one.
    EXPECT_EQ(weapon->parts[1].surface_textures, (std::vector<std::optional<std::size_t>>{0, 1}));
    EXPECT_EQ(textures.made, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 1}, {5, 1}}));
    // Image 0 is used by the gun as well, so it doesn't count as a flash texture. Image 1 is used
    // by the flash alone.
    EXPECT_FALSE(is_flash_texture(weapon->parts, weapon->flash, 0));
    EXPECT_TRUE(is_flash_texture(weapon->parts, weapon->flash, 1));
}

// The part counts tell which weapon came back: gauntlet has 2 parts, 3 with a named flash, and the
// default lightning has 2. In the last case plain itself could be loaded, but its missing flash
// gives up the whole choice and the default is used with its own flash.
TEST_F(WeaponModelLoad, TheLightningGunChangesOrFallsBackToTheDefault) {
    const struct {
        const char* model;
        const char* flash;
        Lines lines;
        std::size_t parts;
    } cases[] = {
        {"gauntlet", "", {"lightning gun: gauntlet"}, 2},
        {"gauntlet", "plasma", {"lightning gun: gauntlet, flash plasma"}, 3},
        {"a/b", "", {"a/b model: 'a/b' isn't a model name (letters, digits, _ and - only)", "lightning gun: using lightning instead"}, 2},
        {"a.b", "", {"a.b model: 'a.b' isn't a model name (letters, digits, _ and - only)", "lightning gun: using lightning instead"}, 2},
        {"plain", "railgun", {"plain model: no models/weapons2/railgun/railgun_flash.md3", "lightning gun: using lightning instead"}, 2},
    };
    for (const auto& c : cases) {
        report.lines.clear();
        std::optional<WeaponModel> weapon = change_lightning_gun(c.model, c.flash, textures.creator(), files, report.sink());
        ASSERT_TRUE(weapon) << c.model;
        EXPECT_EQ(weapon->parts.size(), c.parts) << c.model;
        EXPECT_EQ(report.lines, c.lines) << c.model;
    }

    // Without the default's folder the fall-back fails too, with its line.
    fs::remove_all(folder.data() / "models/weapons2/lightning");
    files = folder.files();
    report.lines.clear();
    // All three steps report in order: the bad name, the switch to the default, and the default's
    // own failure. The caller then gets no weapon at all.
    EXPECT_FALSE(change_lightning_gun("a.b", "", textures.creator(), files, report.sink()));
    EXPECT_EQ(report.lines, (Lines{"a.b model: 'a.b' isn't a model name (letters, digits, _ and - only)",
                                   "lightning gun: using lightning instead",
                                   "lightning model: no models/weapons2/lightning/lightning.md3"}));
}

// The knife comes from the gauntlet folder, which is why it has a barrel.
TEST_F(WeaponModelLoad, StartUpLoadsTheKnifeAndTheDefaultLightningGun) {
    const varlo::WeaponModels weapons = load_startup_weapon_models(textures.creator(), files, report.sink());
    ASSERT_TRUE(weapons.knife);
    ASSERT_TRUE(weapons.lightning_gun);
    EXPECT_EQ(weapons.knife->barrel, 1u);
    EXPECT_EQ(weapons.lightning_gun->flash, 1u);
    EXPECT_TRUE(report.lines.empty());
}

}  // namespace
}  // namespace varlo::testing
