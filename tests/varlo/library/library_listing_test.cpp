// The library's listings over a temporary data folder and generated pk3s:
// lower-cased walked names with the first source deciding "yours", byte
// order, the rule of each kind, links never followed, and names that are
// not UTF-8 or could not be quoted into a console line left out.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/game_files.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"
#include "varlo/library/library_listing.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

// Keeps the order of the listing, so comparing with a literal vector checks the sorting as well as
// the names. The "yours" flag is dropped; tests that need it compare whole LibraryFile values.
std::vector<std::string> names_of(const std::vector<LibraryFile>& files) {
    std::vector<std::string> names;
    for (const LibraryFile& file : files) names.push_back(file.name);
    return names;
}

// A data folder under a temporary one, with an optional package beside it. The member order
// matters: data is built from temp, so temp has to be declared first.
struct ListingFixture {
    TempFolder temp;
    std::filesystem::path data = temp / "data";

    // The folder source goes in before the package, and the first source that has a name decides
    // its "yours" flag. Swapping the two would turn a file found in both into a packaged one.
    GameFiles game_files(const std::vector<testing::Pk3Entry>& pk3 = {}) {
        std::filesystem::create_directories(data);
        GameFiles files;
        files.sources.emplace_back(FolderSource{data});
        if (!pk3.empty()) {
            testing::write_pk3(temp / "pak0.pk3", pk3);
            std::optional<ArchiveSource> archive = open_archive_source(temp / "pak0.pk3");
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method
            // returns one. The check below then keeps a failed open from being dereferenced.
            EXPECT_TRUE(archive);
            if (archive) files.sources.emplace_back(std::move(*archive));
        }
        return files;
    }

    // Some kinds are listed from the game-file sources and others straight from the data folder,
    // so both are handed over. An index beyond the list throws from at().
    std::vector<LibraryFile> entry_files(std::size_t index, GameFiles files) {
        return list_entry_files(library_entries().at(index), files, data);
    }
};

// Places in library_entries(), one or more for each kind of listing tried below; they must follow
// that list when it changes.
constexpr std::size_t floors = 0, sky = 2, own_model = 3, lightning_gun = 6, crosshair = 8, font = 10, hit0 = 11;

// Dark.TGA on disk and dark.tga in the package meet as one lower-cased name, marked yours because
// the folder is the first source. The bare "textures/" entry and the text file are dropped.
TEST(LibraryListing, APackagedNameAlsoOnDiskIsListedOnceAsYours) {
    ListingFixture f;
    write_file(f.data / "textures/base/Dark.TGA", "x");
    GameFiles files = f.game_files({{"textures/base/dark.tga", "x"}, {"textures/base/lit.png", "x"},
                                    {"textures/", ""}, {"textures/base/readme.txt", "x"}});
    EXPECT_EQ(f.entry_files(floors, std::move(files)),
              (std::vector<LibraryFile>{{"base/dark.tga", true}, {"base/lit.png", false}}));
}

// Byte order puts capitals first: 'C' is 0x43, 'Z' is 0x5a and 'a' is 0x61. "cross" and "cross."
// have no image extension, and more.png is a folder in spite of its name.
TEST(LibraryListing, FolderImagesKeepTheirCaseInByteOrderAndSkipFoldersLinksAndOddNames) {
    ListingFixture f;
    for (const char* name : {"Zed.png", "alpha.png", "Cross.PNG", "cross", "cross.", "more.png/inside.png"}) {
        write_file(f.data / "crosshairs" / name, "x");
    }
    write_file(f.temp / "elsewhere.png", "x");
    // The target is a regular file with an accepted extension, so only its being a link can keep
    // linked.png out of the list.
    std::filesystem::create_symlink(f.temp / "elsewhere.png", f.data / "crosshairs/linked.png");
    EXPECT_EQ(names_of(f.entry_files(crosshair, f.game_files())),
              (std::vector<std::string>{"Cross.PNG", "Zed.png", "alpha.png"}));
    // This kind reads the data folder alone, so each row it gives belongs to the user.
    for (const LibraryFile& file : f.entry_files(crosshair, f.game_files())) EXPECT_TRUE(file.yours);
}

// A model is a folder directly under models/players that holds animation.cfg. "a/b" is one level
// too deep and "bare" lacks the file, while the packaged Sarge comes out lower-cased and not
// yours.
TEST(LibraryListing, PlayerModelsAreFoldersHoldingAnimationCfgOneLevelDeep) {
    ListingFixture f;
    write_file(f.data / "models/players/keel/animation.cfg", "x");
    write_file(f.data / "models/players/a/b/animation.cfg", "x");
    write_file(f.data / "models/players/bare/head.md3", "x");
    GameFiles files = f.game_files({{"models/players/Sarge/animation.cfg", "x"}});
    EXPECT_EQ(f.entry_files(own_model, std::move(files)),
              (std::vector<LibraryFile>{{"keel", true}, {"sarge", false}}));
}

// The folder and the file must share one name, as in lightning/lightning.md3.
// flash/lightning_flash.md3 breaks that rule, and deep/deep/deep.md3 repeats its name but lies a
// level too low.
TEST(LibraryListing, WeaponModelsAreNamedTwiceAndAFlashAloneIsNone) {
    ListingFixture f;
    write_file(f.data / "models/weapons2/lightning/lightning.md3", "x");
    write_file(f.data / "models/weapons2/flash/lightning_flash.md3", "x");
    write_file(f.data / "models/weapons2/deep/deep/deep.md3", "x");
    EXPECT_EQ(names_of(f.entry_files(lightning_gun, f.game_files())), (std::vector<std::string>{"lightning"}));
}

// A sky is named by its _rt file with the suffix and last extension cut off, so a.b_rt.png gives
// "a.b". Names under textures lose that folder and names under env keep theirs. dawn has only an
// upper face and is left out.
TEST(LibraryListing, SkiesAreListedByTheirRightFaceFromTexturesAndEnv) {
    ListingFixture f;
    for (const char* name : {"textures/skies/dusk_rt.jpg", "textures/skies/dusk_up.jpg", "env/dusk_rt.tga",
                             "textures/a.b_rt.png", "textures/dawn_up.jpg"}) {
        write_file(f.data / name, "x");
    }
    // The same sky again as a png in a package: with its extension cut it equals the tga on disk,
    // so env/dusk must appear just once.
    GameFiles files = f.game_files({{"env/dusk_rt.png", "x"}});
    EXPECT_EQ(names_of(f.entry_files(sky, std::move(files))),
              (std::vector<std::string>{"a.b", "env/dusk", "skies/dusk"}));
}

// Sounds keep their "sound/" prefix and are lower-cased, as they come from the walk over the
// sources; fonts come from the data folder and keep their case.
TEST(LibraryListing, SoundsAreGamePathsAndFontsKeepOnlyTheirExtensions) {
    ListingFixture f;
    write_file(f.data / "Sound/Feedback/Hit0.OGG", "x");
    write_file(f.data / "sound/notes.txt", "x");
    write_file(f.data / "fonts/Mono.TTF", "x");
    write_file(f.data / "fonts/old.fon", "x");
    EXPECT_EQ(f.entry_files(hit0, f.game_files()), (std::vector<LibraryFile>{{"sound/feedback/hit0.ogg", true}}));
    EXPECT_EQ(names_of(f.entry_files(font, f.game_files())), (std::vector<std::string>{"Mono.TTF"}));
}

TEST(LibraryListing, AWalkNeverFollowsALinkToAFolderAndSkipsNamesThatAreNotUtf8) {
    ListingFixture f;
    write_file(f.temp / "outside/far.png", "x");
    std::filesystem::create_directories(f.data / "textures");
    // Were this link followed, linked/far.png would join the list.
    std::filesystem::create_symlink(f.temp / "outside", f.data / "textures/linked");
    // A link counts as a file: its own name meets the extension test.
    std::filesystem::create_symlink(f.temp / "outside/far.png", f.data / "textures/alias.png");
    // The byte 0xff occurs nowhere in valid UTF-8, so the name is refused although its extension
    // fits.
    write_file(f.data / "textures/bad\xff.png", "x");
    write_file(f.data / "textures/good.png", "x");
    EXPECT_EQ(names_of(f.entry_files(floors, f.game_files())), (std::vector<std::string>{"alias.png", "good.png"}));
}

// A double quote or a control character such as a newline or tab rules a name out. Spaces,
// semicolons and double slashes stay, because they are harmless inside the quotes.
TEST(LibraryListing, NamesThatCouldNotBeQuotedIntoACommandAreLeftOut) {
    ListingFixture f;
    for (const char* name : {"x;quit.wav", "a b.wav", "e\"f.wav", "g\nh.wav"}) write_file(f.data / "sound" / name, "x");
    // A folder cannot hold "//"; a package's names can.
    GameFiles files = f.game_files({{"sound/c//d.wav", "x"}, {"sound/i\"j.wav", "x"}, {"sound/k\tl.ogg", "x"}});
    EXPECT_EQ(names_of(f.entry_files(hit0, std::move(files))),
              (std::vector<std::string>{"sound/a b.wav", "sound/c//d.wav", "sound/x;quit.wav"}));
}

// The root is matched without regard to case or trailing slashes. Only the last extension counts,
// which leaves a.png.txt out.
TEST(LibraryListing, WalkFolderTakesARootWithTrailingSlashesInAnyCase) {
    ListingFixture f;
    write_file(f.data / "textures/b.png", "x");
    write_file(f.data / "textures/a.png", "x");
    write_file(f.data / "textures/a.png.txt", "x");
    GameFiles files = f.game_files();
    EXPECT_EQ(names_of(walk_folder(files.sources, "Textures//", image_extensions)),
              (std::vector<std::string>{"a.png", "b.png"}));
    // An empty extension list matches nothing; it does not mean "every file".
    EXPECT_TRUE(walk_folder(files.sources, "textures", {}).empty());
    // A folder that does not exist gives an empty list and no exception, so a user who never made
    // one just sees no files.
    EXPECT_TRUE(list_library_folder(f.temp / "missing", image_extensions).empty());
}

// ab.png is the whole beginning of ab.png.png and so comes before it; B (0x42) still comes before
// both.
TEST(LibraryListing, AShorterNameThatIsAPrefixSortsFirst) {
    ListingFixture f;
    write_file(f.data / "crosshairs/ab.png.png", "x");
    write_file(f.data / "crosshairs/ab.png", "x");
    write_file(f.data / "crosshairs/B.png", "x");
    EXPECT_EQ(names_of(f.entry_files(crosshair, f.game_files())),
              (std::vector<std::string>{"B.png", "ab.png", "ab.png.png"}));
}

}  // namespace
}  // namespace varlo
