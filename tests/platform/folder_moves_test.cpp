/*
 * Checks three folder operations on a real temporary folder: making a folder with a fresh name,
 * putting a prepared folder in its final place, and closing a folder to everyone but its owner.
 * The tests look at the returned result and then at the disk, since the result alone does not show
 * where the content went.
 */
#include "platform/folder_moves.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_io.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(FolderMoves, UniqueFolders) {
    TempFolder parent;
    Result<std::filesystem::path> first = create_unique_folder(parent.path(), "install-");
    // The same parent and prefix a second time must give another folder, not the first one again.
    Result<std::filesystem::path> second = create_unique_folder(parent.path(), "install-");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), parent.path());
    EXPECT_TRUE(first->filename().string().starts_with("install-"));
    EXPECT_TRUE(std::filesystem::is_directory(*first));
    // A missing parent is an error; it is not created along the way.
    EXPECT_FALSE(create_unique_folder(parent / "missing", "x-"));
}

TEST(FolderMoves, MovedOrExchanged) {
    TempFolder root;
    write_file(root / "new/file", "new");
    Result<FolderMove> moved = move_folder_into_place(root / "new", root / "place");
    ASSERT_TRUE(moved) << moved.error();
    // Nothing was at "place" yet, so the folder simply changes its name and the old path is gone.
    EXPECT_EQ(*moved, FolderMove::moved);
    EXPECT_EQ(read_whole_file(root / "place/file").value(), "new");
    EXPECT_FALSE(std::filesystem::exists(root / "new"));

    write_file(root / "newer/file", "newer");
    Result<FolderMove> exchanged = move_folder_into_place(root / "newer", root / "place");
    ASSERT_TRUE(exchanged) << exchanged.error();
    EXPECT_EQ(*exchanged, FolderMove::exchanged);
    EXPECT_EQ(read_whole_file(root / "place/file").value(), "newer");
    // The place was taken this time, so the two folders swapped: the former content now lies at
    // the source path, where the caller can still restore or delete it.
    EXPECT_EQ(read_whole_file(root / "newer/file").value(), "new");

    Result<FolderMove> missing = move_folder_into_place(root / "nothing", root / "place");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST(FolderMoves, OwnerOnly) {
    TempFolder root;
    std::filesystem::create_directories(root / "mine");
    // Set explicitly because the mode of a new folder depends on the umask. From 0775 the call has
    // to take away the group's and the others' bits to reach 0700.
    std::filesystem::permissions(root / "mine", std::filesystem::perms(0775));
    ASSERT_TRUE(restrict_folder_to_owner(root / "mine"));
    EXPECT_EQ(std::filesystem::status(root / "mine").permissions() & std::filesystem::perms::mask,
              std::filesystem::perms(0700));
    // Someone else's folder stays theirs to set (as root, chown is allowed).
    std::filesystem::create_directories(root / "theirs");
    std::filesystem::permissions(root / "theirs", std::filesystem::perms(0755));
    // Giving a folder away normally needs root, so for other users this part is skipped without a
    // failure.
    if (::geteuid() == 0 && ::chown((root / "theirs").c_str(), 65534, 65534) == 0) {
        // Root could change the mode of any folder here, so the refusal has to come from comparing
        // the owner, and the mode must still be 0755.
        EXPECT_FALSE(restrict_folder_to_owner(root / "theirs"));
        EXPECT_EQ(std::filesystem::status(root / "theirs").permissions() & std::filesystem::perms::mask,
                  std::filesystem::perms(0755));
    }
    EXPECT_FALSE(restrict_folder_to_owner(root / "missing"));
}

}  // namespace
}  // namespace varlo
