// Folder listings on a real temporary folder, with entries whose status
// cannot be read mixed among readable ones.

#include "platform/folder_listing.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : readable_entries(folder)) names.push_back(entry.path().filename());
    // The system lists a folder in no fixed order, so the names are sorted to compare with a
    // written-out list.
    std::ranges::sort(names);
    return names;
}

TEST(FolderListing, UnreadableEntriesAreLeftOutAndTheOthersStillCome) {
    TempFolder temp;
    write_file(temp / "b.txt", "");
    write_file(temp / "y.txt", "");
    fs::create_directories(temp / "folder");
    // A relative link target is looked up from the folder holding the link, so this finds the
    // b.txt beside it whatever the current folder is.
    fs::create_symlink("b.txt", temp / "to-b");
    fs::create_symlink("loop", temp / "loop");            // a link to itself
    fs::create_symlink("nowhere", temp / "dangling");     // a link to nothing
    fs::create_symlink("ping", temp / "pong");            // two links to each other
    fs::create_symlink("pong", temp / "ping");
    // Four of the eight entries remain. "to-b" stays because its target can be read; the four
    // links that lead nowhere or in circles go without ending the listing.
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string>{"b.txt", "folder", "to-b", "y.txt"}));
}

TEST(FolderListing, AFolderThatCannotBeOpenedListsNothing) {
    TempFolder temp;
    write_file(temp / "file", "");
    fs::create_symlink("loop", temp / "loop");
    // Nothing there, something that is not a folder, and a link that never resolves: each gives an
    // empty list, and an exception would fail the test.
    for (const char* name : {"missing", "file", "loop"}) {
        EXPECT_TRUE(readable_entries(temp / name).empty()) << name;
    }
}

TEST(FolderListing, StatusReadableFollowsLinks) {
    TempFolder temp;
    write_file(temp / "file", "");
    fs::create_symlink("file", temp / "good");
    fs::create_symlink("loop", temp / "loop");
    fs::create_symlink("nowhere", temp / "dangling");
    struct Case {
        const char* name;
        bool readable;
    };
    // The dangling link counts as unreadable although the standard library's status() reports a
    // missing target as "not found" rather than as an error.
    for (const Case& c : {Case{"file", true}, Case{"good", true}, Case{"loop", false}, Case{"dangling", false}}) {
        EXPECT_EQ(status_readable(fs::directory_entry(temp / c.name)), c.readable) << c.name;
    }
}

}  // namespace
}  // namespace varlo
