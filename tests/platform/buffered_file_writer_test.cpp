// Opening a file that replaces an earlier one: a longer old content leaves
// nothing behind, a missing file is made, a missing folder is an error.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/buffered_file_writer.hpp"
#include "platform/file_io.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

TEST(CreateOrTruncateFile, ReplacesLongerContentAndMakesMissingFiles) {
    testing::TempFolder folder;
    testing::write_file(folder / "old.bin", "a much longer earlier content");
    for (const char* name : {"old.bin", "new.bin"}) {
        Result<BufferedFileWriter> out = create_or_truncate_file(folder / name);
        ASSERT_TRUE(out.has_value()) << out.error();
        const std::vector<std::uint8_t> bytes{'x', 'y'};
        ASSERT_TRUE(out->write(bytes).has_value());
        ASSERT_TRUE(out->close().has_value());
        EXPECT_EQ(read_whole_file(folder / name).value_or("unread"), "xy") << name;
    }
}

TEST(CreateOrTruncateFile, MissingFolderIsTheSystemsError) {
    testing::TempFolder folder;
    Result<BufferedFileWriter> out = create_or_truncate_file(folder / "missing" / "a.bin");
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error(), "No such file or directory");
}

}  // namespace
}  // namespace varlo
