// Reading listed files one after another, stopping at the first that cannot
// be read.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.hpp"
#include "varlo/configs/listed_files.hpp"

namespace varlo {
namespace {

TEST(ListedFiles, EmptyListYieldsNothing) {
    ListedFiles files;
    std::optional<std::string> error;
    EXPECT_EQ(read_listed_file(files, error), std::nullopt);
    EXPECT_EQ(error, std::nullopt);
}

TEST(ListedFiles, StopsAtTheFirstUnreadableFile) {
    testing::TempFolder folder;
    testing::write_file(folder / "a.cfg", "seta sensitivity 2\n");
    testing::write_file(folder / "empty.cfg", "");
    const std::filesystem::path missing = folder / "missing.cfg";
    // The third file is a folder: reading it would fail too, so an error
    // text naming it would show that it was opened.
    std::filesystem::create_directory(folder / "third.cfg");

    ListedFiles files{{folder / "a.cfg", folder / "empty.cfg", missing, folder / "third.cfg"}};
    std::optional<std::string> error = "an earlier error";
    EXPECT_EQ(read_listed_file(files, error), "seta sensitivity 2\n");
    EXPECT_EQ(read_listed_file(files, error), "");  // zero bytes are contents, not an error
    EXPECT_EQ(error, "an earlier error");
    EXPECT_EQ(read_listed_file(files, error), std::nullopt);
    EXPECT_EQ(error, "can't read " + missing.string() + ": No such file or directory");
    EXPECT_EQ(read_listed_file(files, error), std::nullopt);
    EXPECT_EQ(error, "can't read " + missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace varlo
