// The built-in font as embedded, and its licence as the program writes it
// beside the player's fonts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/file_io.hpp"
#include "tests/support/temp_folder.hpp"
#include "ui/builtin_font.hpp"

namespace varlo::ui {
namespace {

using varlo::testing::TempFolder;
using varlo::testing::write_file;

TEST(BuiltinFont, IsTheWholeTrueTypeFile) {
    const auto bytes = builtin_font_bytes();
    ASSERT_EQ(bytes.size(), 133'796u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x00);
    EXPECT_EQ(bytes[3], 0x00);
}

TEST(BuiltinFont, LicenceHasNinetyThreeLinesEndingInCrLf) {
    const std::string_view text = builtin_font_licence_text();
    EXPECT_EQ(text.size(), 4456u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 93);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 93);
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        ASSERT_GT(at, 0u);
        EXPECT_EQ(text[at - 1], '\r') << "line feed at byte " << at;
    }
    EXPECT_TRUE(text.ends_with("\r\n"));
    EXPECT_TRUE(text.starts_with("Copyright \u00a9 2017 IBM Corp. with Reserved Font Name \"Plex\"\r\n"));
}

TEST(BuiltinFont, LicenceIsWrittenIntoAMissingFontsFolder) {
    TempFolder home;
    const auto fonts = home / "data" / "fonts";
    ASSERT_TRUE(write_font_licence_if_missing(fonts).has_value());
    const auto written = read_whole_file(fonts / "ibm-plex-mono-license.txt");
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, builtin_font_licence_text());
}

TEST(BuiltinFont, APresentLicenceFileIsLeftUntouched) {
    TempFolder home;
    const auto path = home / "fonts" / "ibm-plex-mono-license.txt";
    write_file(path, "edited by the player\n");
    ASSERT_TRUE(write_font_licence_if_missing(home / "fonts").has_value());
    EXPECT_EQ(read_whole_file(path).value(), "edited by the player\n");
}

TEST(BuiltinFont, AFontsPathThatIsAFileGivesTheSystemsError) {
    TempFolder home;
    write_file(home / "fonts", "not a folder");
    const Status written = write_font_licence_if_missing(home / "fonts");
    ASSERT_FALSE(written.has_value());
    EXPECT_FALSE(written.error().empty());
}

}  // namespace
}  // namespace varlo::ui
