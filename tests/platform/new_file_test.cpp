/*
 * Exercises NewFile on real temporary folders: creation with an exact mode, writing, finishing,
 * and the deletion that follows when a file is dropped unfinished. The copy test then streams a
 * large source into a new file and makes the copy fail in two ways, by a size limit and by a
 * source that is a folder. System error texts are compared word for word.
 */
#include "platform/new_file.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/file_size_cap.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::filesystem::perms mode_of(const std::filesystem::path& path) {
    // The mask keeps just the permission bits, so the comparison with an octal mode is exact.
    return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
}

TEST(NewFile, IsMadeNewWithItsExactMode) {
    TempFolder folder;
    Result<NewFile> file = NewFile::create(folder / "program", 0755);
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write(bytes_of("#!/bin/sh\n")));
    ASSERT_TRUE(file->finish());
    EXPECT_EQ(mode_of(folder / "program"), std::filesystem::perms(0755));
    EXPECT_EQ(read_whole_file(folder / "program").value(), "#!/bin/sh\n");
    // A second create on the same path must fail and leave the finished content as it was.
    Result<NewFile> again = NewFile::create(folder / "program", 0755);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "File exists");
    EXPECT_EQ(read_whole_file(folder / "program").value(), "#!/bin/sh\n");
}

TEST(NewFile, AnUnfinishedFileIsDeleted) {
    TempFolder folder;
    {
        // The final name is never taken here: the file gets a dotted name in the same folder, and
        // leaving the block unfinished must remove it.
        Result<NewFile> file = NewFile::create_beside(folder / "varlo-launcher", 0755);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path().parent_path(), folder.path());
        EXPECT_TRUE(file->path().filename().string().starts_with(".varlo-launcher."));
        ASSERT_TRUE(file->write(bytes_of("half")));
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The copy follows links, sees every byte it writes, and a write failing
// part way leaves no file.
TEST(NewFile, Copy) {
    TempFolder folder;
    std::string content;
    // As 7 is odd, the pattern runs through all 256 byte values before it repeats.
    for (int i = 0; i < 9'000'000; ++i) content.push_back(static_cast<char>(i * 7));
    write_file(folder / "source", content);
    std::filesystem::create_symlink(folder / "source", folder / "link");
    Result<NewFile> file = NewFile::create(folder / "copy", 0644);
    ASSERT_TRUE(file);
    std::string seen;
    ASSERT_TRUE(copy_into_new_file(folder / "link", *file, [&](std::span<const std::uint8_t> piece) {
        seen.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    }));
    EXPECT_EQ(seen, content);
    EXPECT_EQ(read_whole_file(folder / "copy").value(), content);

    Result<NewFile> capped = NewFile::create(folder / "capped", 0644);
    ASSERT_TRUE(capped);
    {
        // The cap lies below the 9,000,000 bytes of the source, so the copy starts well and then
        // fails.
        testing::FileSizeCap cap(5'000'000);
        Status copied = copy_into_new_file(folder / "source", *capped, {});
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error(), "File too large");
    }
    // Assigning a failure destroys the NewFile held in the result, and that is what deletes the
    // partial file.
    capped = failure("dropped");
    EXPECT_FALSE(std::filesystem::exists(folder / "capped"));

    Result<NewFile> from_folder = NewFile::create(folder / "from-folder", 0644);
    ASSERT_TRUE(from_folder);
    Status refused = copy_into_new_file(folder.path(), *from_folder, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Is a directory");
}

}  // namespace
}  // namespace varlo
