#include "platform/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesTheRest) {
    testing::TempFolder folder;
    testing::write_file(folder / "a.cfg", std::string("bind x\0y", 8));
    EXPECT_EQ(read_whole_file(folder / "a.cfg").value(), std::string("bind x\0y", 8));
    EXPECT_EQ(read_whole_file(folder / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_whole_file(folder.path()).error(), "Is a directory");
    // A pipe nobody writes to would block a plain read for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_whole_file(folder / "pipe").error(), "not a regular file");
}

}  // namespace
}  // namespace varlo
