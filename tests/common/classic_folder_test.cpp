#include "common/classic_folder.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

TEST(ClassicInstallFolder, AFolderHoldingBaseq3IsItself) {
    TempFolder temp;
    fs::create_directories(temp / "QL" / "baseq3");
    EXPECT_EQ(classic_install_folder(temp / "QL"), temp / "QL");
}

TEST(ClassicInstallFolder, ABaseq3FolderInAnyCaseGivesItsParent) {
    TempFolder temp;
    fs::create_directories(temp / "QL" / "BaseQ3");
    EXPECT_EQ(classic_install_folder(temp / "QL" / "BaseQ3"), temp / "QL");
    EXPECT_EQ(classic_install_folder((temp / "QL" / "BaseQ3").string() + "/"), temp / "QL");
}

TEST(ClassicInstallFolder, ABaseq3InsideABaseq3FolderWinsOverItsParent) {
    TempFolder temp;
    fs::create_directories(temp / "QL" / "BaseQ3" / "baseq3");
    EXPECT_EQ(classic_install_folder(temp / "QL" / "BaseQ3"), temp / "QL" / "BaseQ3");
}

TEST(ClassicInstallFolder, ALinkToAFolderCountsAndAFileDoesNot) {
    TempFolder temp;
    fs::create_directories(temp / "real");
    fs::create_directories(temp / "linked");
    fs::create_directory_symlink(temp / "real", temp / "linked" / "baseq3");
    EXPECT_EQ(classic_install_folder(temp / "linked"), temp / "linked");

    write_file(temp / "file" / "baseq3", "not a folder");
    EXPECT_EQ(classic_install_folder(temp / "file"), std::nullopt);
    EXPECT_EQ(classic_install_folder(temp / "file" / "baseq3"), std::nullopt);
}

TEST(ClassicInstallFolder, NameMustBeExactlyBaseq3) {
    TempFolder temp;
    fs::create_directories(temp / "QL" / "baseq3x");
    fs::create_directories(temp / "QL" / "xbaseq3");
    EXPECT_EQ(classic_install_folder(temp / "QL" / "baseq3x"), std::nullopt);
    EXPECT_EQ(classic_install_folder(temp / "QL" / "xbaseq3"), std::nullopt);
    EXPECT_EQ(classic_install_folder(temp / "missing"), std::nullopt);
}

TEST(SteamLibraryFolders, TakesTheValueOfPathLinesWithBackslashPairsUndone) {
    std::string vdf =
        "\"libraryfolders\"\r\n"
        "{\r\n"
        "\t\"0\"\r\n"
        "\t{\r\n"
        "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n"
        "\t\t\"label\"\t\t\"/not/a/path\"\r\n"
        "\t\t\"contentid\"\t\t\"path\"\n"
        "\t\t\"path\"\t\t\"/mnt/games\"\n"
        "\t\t\"path\"\t\t\"E:\\\\\\\\x\\y\"\n"
        "\t\t\"path\"\n"
        "\t\t\"Path\"\t\t\"/wrong/case\"\n"
        "\t\"path\"\t\"/no/newline\"";
    std::vector<fs::path> expected{"D:\\SteamLibrary", "/mnt/games", "E:\\\\x\\y", "/no/newline"};
    EXPECT_EQ(steam_library_folders(vdf), expected);
}

// A temporary HOME with the data folder inside it and no LOCALAPPDATA.
class ClassicFolderSearch : public ::testing::Test {
protected:
    ClassicFolderSearch() {
        env.unset("LOCALAPPDATA");
        env.set("HOME", home.string());
    }

    fs::path install(const fs::path& library) {
        fs::path folder = library / "steamapps" / "common" / "Quake Live";
        fs::create_directories(folder / "baseq3");
        return folder;
    }

    void write_vdf(const fs::path& steam, const std::vector<fs::path>& libraries) {
        std::string text = "\"libraryfolders\"\n{\n";
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + libraries[i].string() + "\"\n\t}\n";
        }
        write_file(steam / "steamapps" / "libraryfolders.vdf", text + "}\n");
    }

    TempFolder temp;
    fs::path home = temp / "home";
    fs::path main_steam = home / ".local" / "share" / "Steam";
    fs::path other_steam = home / ".steam" / "steam";
    testing::ScopedEnv env;
};

TEST_F(ClassicFolderSearch, QlpathNamingABaseq3FolderWithWhiteSpaceAround) {
    fs::create_directories(temp / "Games" / "QL" / "baseq3");
    install(main_steam);
    write_file(home / ".varlo" / "qlpath.txt", "  \t" + (temp / "Games" / "QL" / "baseq3").string() + "  \n");
    EXPECT_EQ(find_classic_folder(), temp / "Games" / "QL");
}

TEST_F(ClassicFolderSearch, QlpathNamingTheInstallationFolder) {
    fs::create_directories(temp / "QL" / "baseq3");
    write_file(home / ".varlo" / "qlpath.txt", (temp / "QL").string() + "\u3000\r\n");
    EXPECT_EQ(find_classic_folder(), temp / "QL");
}

TEST_F(ClassicFolderSearch, QlpathWithoutBaseq3FallsBackToSteam) {
    fs::create_directories(temp / "empty");
    write_file(home / ".varlo" / "qlpath.txt", (temp / "empty").string());
    EXPECT_EQ(find_classic_folder(), install(main_steam));
}

TEST_F(ClassicFolderSearch, QlpathThatIsNotUtf8IsIgnored) {
    fs::create_directories(temp / "QL\xff" / "baseq3");
    write_file(home / ".varlo" / "qlpath.txt", (temp / "QL\xff").string());
    EXPECT_EQ(find_classic_folder(), std::nullopt);
    fs::path steam_install = install(main_steam);
    EXPECT_EQ(find_classic_folder(), steam_install);
}

TEST_F(ClassicFolderSearch, NothingAnywhere) {
    fs::create_directories(home);
    EXPECT_EQ(find_classic_folder(), std::nullopt);
}

TEST_F(ClassicFolderSearch, MainSteamFolderComesBeforeItsLibraries) {
    fs::path library = temp / "library";
    install(library);
    write_vdf(main_steam, {library});
    EXPECT_EQ(find_classic_folder(), install(library));
    fs::path in_main = install(main_steam);
    EXPECT_EQ(find_classic_folder(), in_main);
}

TEST_F(ClassicFolderSearch, LibrariesAreTriedInTheFilesOrder) {
    fs::path first = temp / "first";
    fs::path second = temp / "second";
    fs::path third = temp / "third";
    fs::create_directories(first);
    install(second);
    install(third);
    write_vdf(main_steam, {first, second, third});
    EXPECT_EQ(find_classic_folder(), second / "steamapps" / "common" / "Quake Live");
}

TEST_F(ClassicFolderSearch, ALibraryWrittenWithDoubledBackslashes) {
    // A folder name holding a backslash, as Steam would escape it.
    fs::path library = temp / "lib\\rary";
    install(library);
    std::string escaped = temp.path().string() + "/lib\\\\rary";
    write_file(main_steam / "steamapps" / "libraryfolders.vdf",
               "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + escaped + "\"\n\t}\n}\n");
    EXPECT_EQ(find_classic_folder(), library / "steamapps" / "common" / "Quake Live");
}

TEST_F(ClassicFolderSearch, OtherKeysNeverAddACandidate) {
    fs::path library = temp / "library";
    install(library);
    write_file(main_steam / "steamapps" / "libraryfolders.vdf",
               "\"libraryfolders\"\n{\n\t\"label\"\t\t\"" + library.string() + "\"\n}\n");
    EXPECT_EQ(find_classic_folder(), std::nullopt);
}

TEST_F(ClassicFolderSearch, SecondSteamRootAndItsLibraries) {
    fs::path library = temp / "library";
    fs::create_directories(main_steam);
    write_vdf(other_steam, {library});
    install(library);
    EXPECT_EQ(find_classic_folder(), library / "steamapps" / "common" / "Quake Live");
    fs::path in_other = install(other_steam);
    EXPECT_EQ(find_classic_folder(), in_other);
}

TEST_F(ClassicFolderSearch, WithoutHomeOnlyQlpathCouldAnswer) {
    install(main_steam);
    env.unset("HOME");
    EXPECT_EQ(find_classic_folder(), std::nullopt);
}

}  // namespace
}  // namespace varlo
