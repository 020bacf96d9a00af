// The advisory lock on a folder: one holder at a time, let go with its
// holder, and told apart from a folder that was replaced meanwhile.

#include "platform/folder_lock.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

TEST(FolderLock, OneHolderAtATimeUntilItGoes) {
    testing::TempFolder root;
    const std::filesystem::path folder = root / "install-a";
    std::filesystem::create_directory(folder);
    {
        Result<FolderLock> held = FolderLock::try_hold(folder);
        ASSERT_TRUE(held) << held.error();
        EXPECT_TRUE(held->still_at(folder));
        Result<FolderLock> second = FolderLock::try_hold(folder);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "held by another process");
        FolderLock moved(std::move(*held));
        EXPECT_FALSE(FolderLock::try_hold(folder));
    }
    EXPECT_TRUE(FolderLock::try_hold(folder));

    Result<FolderLock> held = FolderLock::try_hold(folder);
    ASSERT_TRUE(held);
    std::filesystem::remove(folder);
    EXPECT_FALSE(held->still_at(folder));
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(held->still_at(folder));

    EXPECT_EQ(FolderLock::try_hold(root / "none").error(), "No such file or directory");
    std::filesystem::create_directory_symlink(folder, root / "link");
    EXPECT_FALSE(FolderLock::try_hold(root / "link"));
}

}  // namespace
}  // namespace varlo
