#include "common/game_files.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "common/cp437.hpp"
#include "common/text.hpp"
#include "tests/support/pk3_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using varlo::testing::file_text;

namespace fs = std::filesystem;
using testing::Pk3Entry;
using testing::TempFolder;
using testing::write_file;
using testing::write_pk3;

// Changes one byte of the only place in the file where `marker` is stored.
void corrupt_stored_bytes(const fs::path& path, const std::string& marker) {
    std::string bytes = file_text(path);
    std::size_t at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(bytes.find(marker, at + 1), std::string::npos);
    bytes[at] ^= 0x20;
    write_file(path, bytes);
}

// A data folder and a classic game folder with an empty baseq3.
class GameFilesTest : public ::testing::Test {
protected:
    GameFilesTest() {
        fs::create_directories(data);
        fs::create_directories(baseq3);
    }

    GameFiles build() { return build_game_files(data, classic); }

    static std::optional<std::string> read(GameFiles& files, std::string_view path) {
        std::optional<std::vector<uint8_t>> bytes = read_game_file(files, path);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }

    std::optional<std::string> read(std::string_view path) {
        GameFiles files = build();
        return read(files, path);
    }

    TempFolder temp;
    fs::path data = temp / "data";
    fs::path classic = temp / "classic";
    fs::path baseq3 = classic / "baseq3";
};

TEST_F(GameFilesTest, ReadsStoredAndDeflatedEntries) {
    std::string plain = "stored entry content, left as it is";
    std::string repetitive(20000, 'x');
    repetitive += "deflated entry content";
    write_pk3(baseq3 / "pak0.pk3", {{"plain.txt", plain, false}, {"packed.txt", repetitive, true}});
    std::string archive = file_text(baseq3 / "pak0.pk3");
    ASSERT_NE(archive.find(plain), std::string::npos) << "the stored entry is not stored";
    ASSERT_LT(archive.size(), repetitive.size()) << "the deflated entry is not deflated";

    GameFiles files = build();
    EXPECT_EQ(read(files, "plain.txt"), plain);
    EXPECT_TRUE(read(files, "packed.txt") == repetitive);
    EXPECT_EQ(read(files, "missing.txt"), std::nullopt);
}

TEST_F(GameFilesTest, SourcesAreTheDataFolderThenArchivesInDescendingNameOrder) {
    for (const char* name : {"pak0.pk3", "pak8.pk3", "Z.pk3", "a.pk3", "PAK2.PK3"}) {
        write_pk3(baseq3 / name, {{"x", name}});
    }
    GameFiles files = build();
    std::vector<std::string> order;
    for (const GameFileSource& source : files.sources) {
        if (const auto* folder = std::get_if<FolderSource>(&source)) order.push_back("folder " + folder->folder.string());
        if (const auto* archive = std::get_if<ArchiveSource>(&source)) order.push_back(archive->path.filename().string());
    }
    std::vector<std::string> expected{"folder " + data.string(), "pak8.pk3", "pak0.pk3", "a.pk3", "Z.pk3", "PAK2.PK3"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(read(files, "x"), "pak8.pk3");
}

TEST_F(GameFilesTest, LaterNameOverridesEarlier) {
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "from a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", "from b"}});
    EXPECT_EQ(read("maps/foo.bsp"), "from b");
}

TEST_F(GameFilesTest, LowerCaseSortsAfterUpperCase) {
    write_pk3(baseq3 / "Z.pk3", {{"maps/foo.bsp", "from Z"}});
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "from a"}});
    EXPECT_EQ(read("maps/foo.bsp"), "from a");
}

TEST_F(GameFilesTest, DataFolderWinsOverArchives) {
    write_pk3(baseq3 / "pak0.pk3", {{"maps/foo.bsp", "from the archive"}, {"maps/bar.bsp", "bar"}});
    write_file(data / "maps" / "foo.bsp", "the player's own");
    EXPECT_EQ(read("maps/foo.bsp"), "the player's own");
    EXPECT_EQ(read("maps/bar.bsp"), "bar");
}

TEST_F(GameFilesTest, ADirectoryInTheDataFolderFallsThroughToTheArchives) {
    write_pk3(baseq3 / "pak0.pk3", {{"maps/foo.bsp", "from the archive"}});
    fs::create_directories(data / "maps" / "foo.bsp");
    EXPECT_EQ(read("maps/foo.bsp"), "from the archive");
}

TEST_F(GameFilesTest, AnyLetterCaseFindsTheSameArchiveEntry) {
    write_pk3(baseq3 / "pak0.pk3", {{"maps/Q3DM6.bsp", "q3dm6"}});
    GameFiles files = build();
    EXPECT_EQ(read(files, "Maps/Q3DM6.BSP"), "q3dm6");
    EXPECT_EQ(read(files, "maps/q3dm6.bsp"), "q3dm6");
}

TEST_F(GameFilesTest, DataFolderFilesAreFoundInAnyLetterCase) {
    write_file(data / "Maps" / "Foo.bsp", "mixed case on disk");
    write_file(data / "models" / "PLAYERS" / "Sarge" / "Head.MD3", "head");
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps/foo.bsp"), "mixed case on disk");
    EXPECT_EQ(read(files, "MAPS/FOO.BSP"), "mixed case on disk");
    EXPECT_EQ(read(files, "models/players/sarge/head.md3"), "head");
    EXPECT_EQ(read(files, "models/players/sarge/head.md4"), std::nullopt);
}

TEST_F(GameFilesTest, AnExactlyNamedDataFolderFileComesFirst) {
    write_file(data / "maps" / "foo.bsp", "lower");
    write_file(data / "maps" / "FOO.bsp", "upper");
    write_file(data / "MAPS" / "bar.bsp", "upper folder");
    write_file(data / "Maps" / "bar.bsp", "capital folder");
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps/FOO.bsp"), "lower");
    // Of several spellings, the first in byte order.
    EXPECT_EQ(read(files, "maps/bar.bsp"), "upper folder");
}

TEST_F(GameFilesTest, SpellingsWhoseStatusCannotBeReadAreSkippedAndTheOthersTried) {
    fs::create_symlink("MAPS", data / "MAPS");  // a link loop, first in byte order
    fs::create_symlink("gone", data / "MAps");
    write_file(data / "Maps" / "Foo.bsp", "found");
    fs::create_symlink("FOO.BSP", data / "Maps" / "FOO.BSP");
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps/foo.bsp"), "found");
    // The pk3 listing of the classic folder goes on past a dangling archive.
    fs::create_symlink("gone.pk3", baseq3 / "a.pk3");
    write_pk3(baseq3 / "b.pk3", {{"maps/z.bsp", "in b"}});
    GameFiles with_archives = build();
    EXPECT_EQ(read(with_archives, "maps/z.bsp"), "in b");
}

TEST_F(GameFilesTest, TheLaterOfTwoSpellingsInOneArchiveIsRead) {
    write_pk3(baseq3 / "upper-last.pk3", {{"maps/y.bsp", "lower y"}, {"MAPS/Y.BSP", "upper y"}});
    write_pk3(baseq3 / "lower-last.pk3", {{"MAPS/X.BSP", "upper x"}, {"maps/x.bsp", "lower x"}});
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps/x.bsp"), "lower x");
    EXPECT_EQ(read(files, "MAPS/X.BSP"), "lower x");
    EXPECT_EQ(read(files, "maps/y.bsp"), "upper y");
    const auto& index = std::get<ArchiveSource>(files.sources.at(1)).names;
    EXPECT_EQ(index.at("maps/y.bsp").name, "MAPS/Y.BSP");
}

TEST_F(GameFilesTest, ABadCrcEndsTheLookup) {
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "good copy in a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", "damaged copy in b", false}, {"other.txt", "other", false}});
    EXPECT_EQ(read("maps/foo.bsp"), "damaged copy in b");
    corrupt_stored_bytes(baseq3 / "b.pk3", "damaged copy in b");
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps/foo.bsp"), std::nullopt);
    EXPECT_EQ(read(files, "other.txt"), "other");
}

TEST_F(GameFilesTest, ADamagedDeflateStreamEndsTheLookup) {
    std::string content;
    for (int i = 0; i < 4000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "good copy in a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", content, true}});
    std::string bytes = file_text(baseq3 / "b.pk3");
    // Damage the middle of the compressed data (after the local header).
    for (std::size_t i = 200; i < 260; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
    write_file(baseq3 / "b.pk3", bytes);
    EXPECT_EQ(read("maps/foo.bsp"), std::nullopt);
}

TEST_F(GameFilesTest, AnEncryptedEntryEndsTheLookup) {
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip was built without AES";
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "good copy in a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", "secret", true, "password"}});
    EXPECT_EQ(read("maps/foo.bsp"), std::nullopt);
}

TEST_F(GameFilesTest, AnEntryLongerThanDeclaredEndsTheLookup) {
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "good copy in a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", "0123456789", false}});
    // Declare 9 bytes in the central directory entry (uncompressed size at
    // offset 24 of the record that begins "PK\1\2").
    std::string bytes = file_text(baseq3 / "b.pk3");
    std::size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    ASSERT_EQ(bytes[central + 24], 10);
    bytes[central + 24] = 9;
    write_file(baseq3 / "b.pk3", bytes);
    EXPECT_EQ(read("maps/foo.bsp"), std::nullopt);
}

TEST_F(GameFilesTest, ATruncatedArchiveIsLeftOut) {
    write_pk3(baseq3 / "a.pk3", {{"maps/foo.bsp", "from a"}});
    write_pk3(baseq3 / "b.pk3", {{"maps/foo.bsp", "from b"}, {"padding", std::string(4000, 'p'), false}});
    std::string bytes = file_text(baseq3 / "b.pk3");
    write_file(baseq3 / "b.pk3", bytes.substr(0, bytes.size() / 2));
    GameFiles files = build();
    EXPECT_EQ(files.sources.size(), 2u);
    EXPECT_EQ(read(files, "maps/foo.bsp"), "from a");
}

TEST_F(GameFilesTest, OnlyFilesNamedLikeArchivesThatOpenAreSources) {
    write_pk3(baseq3 / ".pk3", {{"hidden.txt", "dot pk3"}});
    write_pk3(baseq3 / "PAK0.PK3", {{"upper.txt", "upper pk3"}});
    write_pk3(baseq3 / "pak1.zip", {{"zip.txt", "zip"}});
    fs::create_directories(baseq3 / "x.pk3");
    write_file(baseq3 / "junk.pk3", "not a zip archive");
    GameFiles files = build();
    EXPECT_EQ(files.sources.size(), 2u);
    EXPECT_EQ(read(files, "hidden.txt"), std::nullopt);
    EXPECT_EQ(read(files, "upper.txt"), "upper pk3");
    EXPECT_EQ(read(files, "zip.txt"), std::nullopt);
}

TEST_F(GameFilesTest, WithoutAClassicFolderOnlyTheDataFolder) {
    write_pk3(baseq3 / "pak0.pk3", {{"x", "x"}});
    write_file(data / "y", "y");
    GameFiles files = build_game_files(data, std::nullopt);
    ASSERT_EQ(files.sources.size(), 1u);
    EXPECT_EQ(read(files, "x"), std::nullopt);
    EXPECT_EQ(read(files, "y"), "y");
}

TEST_F(GameFilesTest, AMissingDataFolderOrBaseq3IsNoError) {
    fs::remove_all(data);
    fs::remove_all(baseq3);
    GameFiles files = build();
    EXPECT_EQ(files.sources.size(), 1u);
    EXPECT_EQ(read(files, "anything"), std::nullopt);
}

TEST_F(GameFilesTest, ACp437NameIsReadAsUtf8) {
    // 0x82 is e acute and 0x90 capital E acute in code page 437; neither is
    // UTF-8, so the name is not.
    write_pk3(baseq3 / "pak0.pk3", {{"sound/caf\x82.wav", "cafe"}, {"sound/\x90T\x90.wav", "ete"},
                                    {"sound/na\xc3\xafve.wav", "utf-8 name"}});
    GameFiles files = build();
    const auto& index = std::get<ArchiveSource>(files.sources.at(1)).names;
    EXPECT_EQ(index.at("sound/caf\u00e9.wav").name, "sound/caf\u00e9.wav");
    EXPECT_EQ(read(files, "SOUND/CAF\u00e9.WAV"), "cafe");
    // Only A-Z are lowered: the capital E acute keeps its case.
    EXPECT_EQ(read(files, "sound/\u00c9t\u00c9.wav"), "ete");
    EXPECT_EQ(read(files, "sound/\u00e9t\u00e9.wav"), std::nullopt);
    EXPECT_EQ(read(files, "sound/na\u00efve.wav"), "utf-8 name");
}

TEST(Cp437, EveryUpperByteDecodesAsTheZipLibraryDecodesIt) {
    TempFolder temp;
    std::vector<Pk3Entry> entries;
    for (int byte = 0x80; byte <= 0xff; ++byte) entries.push_back({"n" + std::string(1, static_cast<char>(byte)), ""});
    write_pk3(temp / "all.pk3", entries);
    int code = 0;
    zip_t* archive = zip_open((temp / "all.pk3").c_str(), ZIP_RDONLY, &code);
    ASSERT_NE(archive, nullptr);
    for (zip_uint64_t i = 0; i < entries.size(); ++i) {
        std::string raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
        std::string decoded = zip_get_name(archive, i, ZIP_FL_ENC_GUESS);
        EXPECT_EQ(cp437_to_utf8(raw), decoded) << "byte " << static_cast<int>(static_cast<uint8_t>(raw[1]));
    }
    zip_discard(archive);
    EXPECT_EQ(cp437_to_utf8("A\x80\xe1\xfe\xff"), "A\u00c7\u00df\u25a0\u00a0");
}

struct OutsidePathCase {
    const char* name;
    std::string path;
};

void PrintTo(const OutsidePathCase& c, std::ostream* out) { *out << c.name; }

// A secret file next to the data folder, and an archive that holds entries
// with the same unsafe names.
class PathsLeavingTheSource : public GameFilesTest, public ::testing::WithParamInterface<OutsidePathCase> {};

TEST_P(PathsLeavingTheSource, FindNothing) {
    const std::string& path = GetParam().path;
    write_file(temp / "secret.txt", "outside");
    write_file(data / "maps" / "foo.bsp", "inside");
    write_file(data / "c:" / "secret.txt", "drive folder");
    write_file(data / "c:secret.txt", "drive-relative name");
    write_pk3(baseq3 / "pak0.pk3", {{"../secret.txt", "archive"}, {"/secret.txt", "archive"},
                                    {"c:/secret.txt", "archive"}, {"..\\secret.txt", "archive"},
                                    {"\\secret.txt", "archive"}, {"maps/../../secret.txt", "archive"}});
    GameFiles files = build();
    EXPECT_EQ(read(files, path), std::nullopt);
    EXPECT_EQ(read(files, "maps/foo.bsp"), "inside");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathsLeavingTheSource,
    ::testing::Values(OutsidePathCase{"Parent", "../secret.txt"},
                      OutsidePathCase{"ParentAfterAFolder", "maps/../../secret.txt"},
                      OutsidePathCase{"BackslashParent", "..\\secret.txt"},
                      OutsidePathCase{"Absolute", "/secret.txt"},
                      OutsidePathCase{"BackslashAbsolute", "\\secret.txt"},
                      OutsidePathCase{"DriveLetter", "C:/secret.txt"},
                      OutsidePathCase{"DriveRelative", "c:secret.txt"},
                      OutsidePathCase{"Nul", std::string("maps/foo.bsp\0.txt", 17)}),
    [](const auto& item) { return std::string(item.param.name); });

TEST_F(GameFilesTest, AnAbsolutePathToARealFileFindsNothing) {
    // The path must read the same once lower-cased, as lookups lower-case it.
    fs::path outside = fs::temp_directory_path() / ("varlo-absolute-" + std::to_string(getpid()));
    if (ascii_lower(outside.string()) != outside.string()) GTEST_SKIP() << "temporary folder has capitals";
    write_file(outside / "secret.txt", "outside");
    std::optional<std::string> found = read((outside / "secret.txt").string());
    fs::remove_all(outside);
    EXPECT_EQ(found, std::nullopt);
}

TEST_F(GameFilesTest, PathsThatStayInsideAreFound) {
    write_file(data / "maps" / "foo.bsp", "foo");
    write_pk3(baseq3 / "pak0.pk3", {{"a..b/c...txt", "dots"}, {"x/y.txt", "y"}});
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps//foo.bsp"), "foo");
    EXPECT_EQ(read(files, "./maps/foo.bsp"), "foo");
    EXPECT_EQ(read(files, "a..b/c...txt"), "dots");
    EXPECT_EQ(read(files, "x/y.txt"), "y");
}

TEST_F(GameFilesTest, ABackslashSeparatesFoldersAsASlashDoes) {
    write_file(data / "maps" / "foo.bsp", "foo");
    write_pk3(baseq3 / "pak0.pk3", {{"x/y.txt", "y"}});
    GameFiles files = build();
    EXPECT_EQ(read(files, "maps\\foo.bsp"), "foo");
    EXPECT_EQ(read(files, "MAPS\\Foo.bsp"), "foo");
    EXPECT_EQ(read(files, "x\\y.txt"), "y");
    EXPECT_EQ(read(files, "..\\maps\\foo.bsp"), std::nullopt);
}

struct ExtensionCase {
    const char* name;
    bool is_pk3;
};

void PrintTo(const ExtensionCase& c, std::ostream* out) { *out << "'" << c.name << "'"; }

class Pk3Extension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(Pk3Extension, IsThreeLettersAfterTheLastDotInAnyCase) {
    EXPECT_EQ(has_pk3_extension(GetParam().name), GetParam().is_pk3);
}

INSTANTIATE_TEST_SUITE_P(Table, Pk3Extension,
                         ::testing::Values(ExtensionCase{"pak0.pk3", true}, ExtensionCase{"PAK0.PK3", true},
                                           ExtensionCase{"x.Pk3", true}, ExtensionCase{".pk3", false},
                                           ExtensionCase{"..pk3", true}, ExtensionCase{".hidden.pk3", true},
                                           ExtensionCase{"a.pk3.bak", false}, ExtensionCase{"a.pk33", false},
                                           ExtensionCase{"a.pk", false}, ExtensionCase{"pk3", false},
                                           ExtensionCase{"..", false}, ExtensionCase{"a.", false},
                                           ExtensionCase{"a.pk\xc3\xb3", false}));

TEST(GameFileSizeLimit, GoesByTheKindOfFile) {
    const std::pair<std::string_view, uint64_t> cases[] = {
        {"maps/q3dm6.bsp", uint64_t{256} << 20},
        {"models/players/keel/animation.cfg", uint64_t{4} << 20},
        {"models/players/keel/head_default.skin", uint64_t{4} << 20},
        {"scripts/base.shader", uint64_t{4} << 20},
        {"cfg.d/readme.txt", uint64_t{4} << 20},
        {"scripts/arenas.arena", uint64_t{4} << 20},
        {"models/players/keel/skin.tga", uint64_t{64} << 20},
        {"sound/misc/menu2.wav", uint64_t{64} << 20},
        {"models/players/keel/head.md3", uint64_t{64} << 20},
        {"maps.bsp/no_extension", uint64_t{64} << 20},
    };
    for (const auto& [key, limit] : cases) EXPECT_EQ(game_file_size_limit(key), limit) << key;
}

// A few kilobytes of deflated zeros declaring more than an entry of its kind
// may hold: refused before a byte is inflated, reported once, and the lookup
// ends there as for any archive that fails to give its file.
TEST_F(GameFilesTest, AnArchiveEntryPastItsKindsLimitIsRefusedAndReported) {
    const uint64_t limit = uint64_t{4} << 20;
    write_pk3(baseq3 / "a.pk3", {{"models/players/keel/animation.cfg", "good copy in a"}});
    write_pk3(baseq3 / "b.pk3", {testing::zero_filled_entry("models/players/keel/ANIMATION.cfg", limit + 1),
                                 testing::zero_filled_entry("models/players/keel/fits.cfg", limit)});
    EXPECT_LT(fs::file_size(baseq3 / "b.pk3"), 64u << 10);
    GameFiles files = build();
    std::vector<std::string> lines;
    files.report = [&lines](std::string line) { lines.push_back(std::move(line)); };
    EXPECT_EQ(read(files, "models/players/keel/animation.cfg"), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{(baseq3 / "b.pk3").string() +
                                              ": models/players/keel/ANIMATION.cfg is too large (4194305 bytes)"});
    const std::optional<std::string> fits = read(files, "models/players/keel/fits.cfg");
    ASSERT_TRUE(fits);
    EXPECT_EQ(*fits, std::string(limit, '\0'));
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(GameFilesTest, AGiantImageEntryIsRefusedWithoutTheProgramsMemory) {
    write_pk3(baseq3 / "b.pk3", {testing::zero_filled_entry("models/players/keel/skin.tga", uint64_t{1} << 30)});
    GameFiles files = build();
    std::vector<std::string> lines;
    files.report = [&lines](std::string line) { lines.push_back(std::move(line)); };
    EXPECT_EQ(read(files, "models/players/keel/skin.tga"), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{(baseq3 / "b.pk3").string() +
                                              ": models/players/keel/skin.tga is too large (1073741824 bytes)"});
}

TEST_F(GameFilesTest, ADataFolderFilePastItsLimitIsReportedAndTheArchivesTried) {
    write_pk3(baseq3 / "a.pk3", {{"autoexec.cfg", "from the archive"}});
    write_file(data / "autoexec.cfg", "");
    fs::resize_file(data / "autoexec.cfg", (uint64_t{4} << 20) + 7);
    GameFiles files = build();
    std::vector<std::string> lines;
    files.report = [&lines](std::string line) { lines.push_back(std::move(line)); };
    EXPECT_EQ(read(files, "autoexec.cfg"), "from the archive");
    EXPECT_EQ(lines, std::vector<std::string>{data.string() + ": autoexec.cfg is too large (4194311 bytes)"});
}

TEST(NextPk3File, WalksTheListingAndEnds) {
    TempFolder temp;
    for (const char* name : {"a.pk3", "b.txt", "C.PK3", ".pk3"}) write_file(temp / name, "");
    fs::create_directories(temp / "d.pk3");
    fs::directory_iterator listing(temp.path());
    std::vector<fs::path> found;
    while (std::optional<fs::path> path = next_pk3_file(listing)) found.push_back(*path);
    std::sort(found.begin(), found.end());
    std::vector<fs::path> expected{temp / "C.PK3", temp / "a.pk3", temp / "d.pk3"};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(next_pk3_file(listing), std::nullopt);
}

TEST(NextPk3File, SkipsEntriesWhoseStatusCannotBeReadAndGoesOn) {
    TempFolder temp;
    for (const char* name : {"a.pk3", "z.pk3"}) write_file(temp / name, "");
    fs::create_symlink("loop.pk3", temp / "loop.pk3");
    fs::create_symlink("gone.pk3", temp / "dangling.pk3");
    fs::create_symlink("a.pk3", temp / "link.pk3");
    fs::directory_iterator listing(temp.path());
    std::vector<fs::path> found;
    while (std::optional<fs::path> path = next_pk3_file(listing)) found.push_back(*path);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<fs::path>{temp / "a.pk3", temp / "link.pk3", temp / "z.pk3"}));
}

}  // namespace
}  // namespace varlo
