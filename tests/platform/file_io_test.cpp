/*
 * Checks the whole-file readers, as text and as bytes, and the writer that replaces a file's
 * content, on real files. The reading tests cover what is refused, sizes around a buffer's edge
 * and files whose stated length is wrong. The writing tests look at what is left on disk
 * afterwards: the mode bits, the old content after a failed write, and stray temporary files. The
 * umask belongs to the whole process, so the tests that change it do so in a small scope that puts
 * it back.
 */
#include "platform/file_io.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/file_size_cap.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesTheRest) {
    testing::TempFolder folder;
    // The length is given because the text holds a zero byte: without it the string would stop
    // after the 6 characters of "bind x" instead of holding all 8.
    testing::write_file(folder / "a.cfg", std::string("bind x\0y", 8));
    EXPECT_EQ(read_whole_file(folder / "a.cfg").value(), std::string("bind x\0y", 8));
    EXPECT_EQ(read_whole_file(folder / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_whole_file(folder.path()).error(), "Is a directory");
    // A pipe nobody writes to would block a plain read for ever.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(read_whole_file(folder / "pipe").error(), "not a regular file");
    EXPECT_EQ(read_whole_file_bytes(folder / "missing").error(), "No such file or directory");
    EXPECT_EQ(read_whole_file_bytes(folder.path()).error(), "Is a directory");
    EXPECT_EQ(read_whole_file_bytes(folder / "pipe").error(), "not a regular file");
}

TEST(ReadWholeFile, EverySizeReadsWholeAsTextAndAsBytes) {
    testing::TempFolder folder;
    // Empty, one byte, around the size of one read's room, and megabytes.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{3 * 1024 * 1024 + 7}}) {
        std::string content(size, '\0');
        // Varied bytes, so that a block lost, read twice or put in the wrong place changes the
        // content; a file of one repeated byte would hide a swap.
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
        const std::filesystem::path path = folder / ("file" + std::to_string(size));
        testing::write_file(path, content);
        EXPECT_EQ(read_whole_file(path).value(), content) << size;
        EXPECT_EQ(read_whole_file_bytes(path).value(), std::vector<std::uint8_t>(content.begin(), content.end()))
            << size;
    }
}

TEST(ReadWholeFile, AFileLongerThanItsStatedLengthIsReadToItsEnd) {
    // /proc files say they are empty and still hold text.
    const Result<std::string> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status) << status.error();
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_GT(status->size(), 100u);
    const Result<std::vector<std::uint8_t>> bytes = read_whole_file_bytes("/proc/self/status");
    ASSERT_TRUE(bytes) << bytes.error();
    // The bytes are not compared with the text read above, since the process's status can change
    // between the two reads.
    EXPECT_GT(bytes->size(), 100u);
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    // Drops the file type and keeps the permission bits: 0100600 becomes 0600. If stat failed, the
    // zeroed struct gives 0.
    return status.st_mode & 07777;
}

// The umask in force for one test, put back afterwards.
class ScopedUmask {
public:
    // umask() sets the new mask and returns the old one in one call, which is how the value to put
    // back is obtained.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    // A copy would put the old mask back a second time, perhaps in the middle of another scope.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

TEST(ReplaceFileContents, OwnerOnlyFilesAreCreatedWithModeSixHundredWhateverTheUmask) {
    testing::TempFolder folder;
    {
        // An open umask would leave a shared file readable by everyone; an
        // owner-only one stays 0600.
        ScopedUmask open_mask(0);
        ASSERT_TRUE(replace_file_contents(folder / "shared", "a").has_value());
        ASSERT_TRUE(replace_file_contents(folder / "secret", "b", FileAccess::owner_only).has_value());
    }
    // With a mask of 0 nothing is taken away, so this shows the mode asked for when no access is
    // given.
    EXPECT_EQ(mode_of(folder / "shared"), 0666u);
    EXPECT_EQ(mode_of(folder / "secret"), 0600u);
    {
        // A mask that takes the owner's own bits would leave a secret the
        // program cannot read back.
        ScopedUmask strict_mask(0377);
        ASSERT_TRUE(replace_file_contents(folder / "secret", "c", FileAccess::owner_only).has_value());
    }
    // Creating with 0600 under the mask 0377 would give 0400, so getting 0600 here means the mode
    // does not depend on the umask.
    EXPECT_EQ(mode_of(folder / "secret"), 0600u);
    EXPECT_EQ(read_whole_file(folder / "secret").value(), "c");
}

TEST(ReplaceFileContents, AWriteFailingHalfWayLeavesTheOldFileAndNoTemporary) {
    testing::TempFolder folder;
    testing::write_file(folder / "list", "old content");
    Status written;
    {
        // The 16 byte cap is below the 64 bytes to be written, so the write cannot finish. The cap
        // ends with this block, before the results are checked.
        testing::FileSizeCap cap(16);
        written = replace_file_contents(folder / "list", std::string(64, 'n'), FileAccess::owner_only);
    }
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "File too large");
    EXPECT_EQ(read_whole_file(folder / "list").value(), "old content");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        names.push_back(entry.path().filename().string());
    }
    // The listing holds all names in the folder, so a temporary file left behind would show up
    // whatever it is called.
    EXPECT_EQ(names, std::vector<std::string>{"list"});
}

TEST(ReplaceFileContents, ReplacesTheWholeContentAndRefusesAFolderInThePlace) {
    testing::TempFolder folder;
    // Longer than the new content on purpose: writing over it in place without cutting it would
    // leave a tail of the old text.
    testing::write_file(folder / "list", "a much longer old content");
    ASSERT_TRUE(replace_file_contents(folder / "list", "new").has_value());
    EXPECT_EQ(read_whole_file(folder / "list").value(), "new");
    std::filesystem::create_directory(folder / "taken");
    Status written = replace_file_contents(folder / "taken", "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error(), "Is a directory");
}

}  // namespace
}  // namespace varlo
