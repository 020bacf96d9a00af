/*
 * Follows a desktop shortcut from choosing its folder to the file written there. The text of
 * user-dirs.dirs and the entry's text are tested as plain functions of their arguments; finding
 * the folder, making a shortcut and deleting old ones run against a temporary home. That home
 * reaches the code through HOME and XDG_CONFIG_HOME, which belong to the whole process, so the
 * DesktopFolder fixture sets them before each of its tests. Entries with awkward paths and files
 * really written are read back with the tests' own reader, so an escaping mistake in the writer is
 * not mirrored by the check.
 */
#include "varlo-launcher/desktop_shortcuts.hpp"

#include <filesystem>

#include <fmt/format.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/varlo-launcher/desktop_entry_reader.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

// When the key occurs twice the last line wins: "/srv/desk top" gives way to "$HOME/second".
// Spaces around the key and the equals sign are allowed and \" inside the quotes is a plain quote.
// A relative, unquoted or unclosed value gives nullopt, as does XDG_DESKTOP_DIRS, which merely
// begins with the right key.
TEST(DesktopShortcuts, UserDirsLines) {
    const std::filesystem::path home = "/home/p";
    struct Case {
        std::string text;
        std::optional<std::filesystem::path> folder;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/p/Desktop"},
        {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/dl\"\n  XDG_DESKTOP_DIR = \"$HOME/Schreibtisch\"\n",
         "/home/p/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk top\"\nXDG_DESKTOP_DIR=\"$HOME/second\"", "/home/p/second"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", "/home/p/a\"b"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/p"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", std::nullopt},
        {"XDG_DESKTOP_DIRS=\"/x\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_folder_in_user_dirs(c.text, home), c.folder) << c.text;
}

// Points HOME at an empty temporary folder and unsets XDG_CONFIG_HOME, so the desktop settings of
// the machine running the tests have no say. No Desktop folder is made here; a test that needs one
// creates it.
class DesktopFolder : public ::testing::Test {
protected:
    DesktopFolder() {
        env_.set("HOME", home_.path().string());
        env_.unset("XDG_CONFIG_HOME");
    }
    // Declared before env_: members are destroyed in reverse order, so env_ goes first, while the
    // folder is still there.
    TempFolder home_;
    testing::ScopedEnv env_;
};

// The fallback must exist to be returned, and the error names the path that was tried.
TEST_F(DesktopFolder, HomeDesktopWhenUserDirsSayNothing) {
    Result<std::filesystem::path> missing = find_desktop_folder();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), fmt::format("no desktop folder ({}/Desktop)", home_.path().string()));
    std::filesystem::create_directories(home_ / "Desktop");
    EXPECT_EQ(find_desktop_folder(), home_ / "Desktop");
}

// Desktop exists as well, so getting Bureau shows that the configured folder goes before the
// default one.
TEST_F(DesktopFolder, UserDirsOfTheConfigFolder) {
    std::filesystem::create_directories(home_ / "Desktop");
    std::filesystem::create_directories(home_ / "Bureau");
    write_file(home_ / ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n");
    EXPECT_EQ(find_desktop_folder(), home_ / "Bureau");
    TempFolder config;
    std::filesystem::create_directories(config / "elsewhere");
    write_file(config / "user-dirs.dirs", fmt::format("XDG_DESKTOP_DIR=\"{}/elsewhere\"\n", config.path().string()));
    // The file under the home's .config still names Bureau; the result shows that the one in
    // XDG_CONFIG_HOME is used in its place.
    env_.set("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(find_desktop_folder(), config / "elsewhere");
    // A configured folder that is missing is not made, nor replaced by another.
    write_file(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
    Result<std::filesystem::path> missing = find_desktop_folder();
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), fmt::format("no desktop folder ({}/Escritorio)", home_.path().string()));
    EXPECT_FALSE(std::filesystem::exists(home_ / "Escritorio"));
}

// With XDG_CONFIG_HOME unset too, nothing is left to search from. The error shows how
// make_shortcut puts the shortcut's name in front of the reason the folder search gave.
TEST_F(DesktopFolder, NoHome) {
    env_.unset("HOME");
    Result<std::string> made = make_shortcut("/opt/varlo/varlo-launcher", "varlo launcher", "", "varlo launcher");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "can't make the varlo launcher shortcut: no desktop folder (HOME is not set)");
}

// The whole text is compared, so the order of the keys is fixed too. The program path is quoted
// while the arguments follow as given, and Path is the folder that holds the program.
TEST(DesktopShortcuts, EntryText) {
    Result<std::string> text = desktop_entry_text("/opt/varlo/varlo-launcher", "varlo", "--launch game",
                                                  "varlo game (launch options from the launcher)");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=varlo\n"
              "Comment=varlo game (launch options from the launcher)\n"
              "Exec=\"/opt/varlo/varlo-launcher\" --launch game\n"
              "Path=/opt/varlo\n"
              "Terminal=false\n");
}

// Every character the Exec key reserves, a backslash (four in the file)
// and a percent sign: a reader of the format gets the path back.
TEST(DesktopShortcuts, AnAwkwardPathReadsBack) {
    const std::filesystem::path target = "/home/p/my $games/\"q\" `x` 100% a\\b/varlo-launcher";
    Result<std::string> text = desktop_entry_text(target, "varlo editor", "--launch editor", "d");
    ASSERT_TRUE(text);
    // The C++ literal stands for four backslashes: the path's single one is doubled for the quoted
    // Exec argument and doubled again as a value escape. Reading back undoes this in two steps,
    // four to two in undo_value_escapes and two to one in split_exec.
    EXPECT_NE(text->find("a\\\\\\\\b"), std::string::npos) << *text;
    const testing::DesktopEntry entry = testing::read_desktop_entry(*text);
    EXPECT_EQ(entry.exec, (std::vector<std::string>{target.string(), "--launch", "editor"}));
    // Path is not split like Exec, so it must carry the value escapes alone: doubling its percent
    // sign or adding the Exec quoting would show up here.
    EXPECT_EQ(entry.keys.at("Path"), target.parent_path().string());
}

// Newline and tab are refused although the format has escapes for them, and \x7f shows that the
// control characters below the space are not the only ones refused.
TEST(DesktopShortcuts, AControlCharacterInThePathIsRefused) {
    for (std::string_view path : {"/a\nb/varlo-launcher", "/a\tb/varlo-launcher", "/a\x7f/varlo-launcher"}) {
        Result<std::string> text = desktop_entry_text(std::string(path), "varlo", "", "varlo");
        ASSERT_FALSE(text) << path;
        EXPECT_EQ(text.error(), "the launcher's path holds a control character");
    }
}

// The earlier file makes this an overwrite, and its text must be gone for the entry to read back.
// On success the result holds the shortcut's name, not its path. The target alone decides the
// name, the comment and the --launch argument.
TEST_F(DesktopFolder, MadeAndReplaced) {
    std::filesystem::create_directories(home_ / "Desktop");
    write_file(home_ / "Desktop/varlo editor.desktop", "an old one");
    Result<std::string> made = make_target_shortcut("/opt/varlo/varlo-launcher", LaunchTarget::editor);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(*made, "varlo editor");
    const std::filesystem::path file = home_ / "Desktop/varlo editor.desktop";
    // The mask strips everything but the permission bits, and the comparison is exact: a file left
    // at 0700 or 0644 would fail.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::mask, std::filesystem::perms(0755));
    const testing::DesktopEntry entry = testing::read_desktop_entry(read_whole_file(file).value());
    EXPECT_EQ(entry.keys.at("Name"), "varlo editor");
    EXPECT_EQ(entry.keys.at("Comment"), "varlo editor (launch options from the launcher)");
    EXPECT_EQ(entry.exec, (std::vector<std::string>{"/opt/varlo/varlo-launcher", "--launch", "editor"}));
    EXPECT_EQ(entry.keys.at("Type"), "Application");
    EXPECT_EQ(entry.keys.at("Terminal"), "false");
}

// The two old names go, while "varlo.desktop", a current shortcut's name, must stay; deleting by
// the common beginning "varlo" would remove it as well.
TEST_F(DesktopFolder, OldShortcutsAreDeleted) {
    std::filesystem::create_directories(home_ / "Desktop");
    write_file(home_ / "Desktop/varlo panel.desktop", "old");
    write_file(home_ / "Desktop/varlo replays.desktop", "old");
    write_file(home_ / "Desktop/varlo.desktop", "kept");
    delete_old_shortcuts();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_ / "Desktop"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"varlo.desktop"});
}

}  // namespace
}  // namespace varlo
