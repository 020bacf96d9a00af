/*
 * Reads a folder through one open directory stream and sorts its entries into folders, links and
 * the rest without following links.
 */
#include "platform/folder_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

namespace varlo {

std::vector<FolderEntry> unfollowed_folder_entries(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    DIR* const listing = opendir(folder.c_str());
    if (listing == nullptr) return entries;
    const int folder_descriptor = dirfd(listing);
    // readdir returns null at the end and on a read error alike, so a failure part way yields the
    // entries gathered so far.
    while (const dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        // The listing's own type when the file system gives one, else the
        // entry's status read without following a link.
        FolderEntryKind kind = FolderEntryKind::other;
        if (entry->d_type == DT_DIR) {
            kind = FolderEntryKind::folder;
        } else if (entry->d_type == DT_LNK) {
            kind = FolderEntryKind::link;
        } else if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            // Looked up from the open folder's descriptor, so renaming the folder meanwhile does
            // not misdirect it.
            if (fstatat(folder_descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(status.st_mode)) kind = FolderEntryKind::folder;
            if (S_ISLNK(status.st_mode)) kind = FolderEntryKind::link;
        }
        entries.push_back(FolderEntry{entry->d_name, kind});
    }
    // This also closes folder_descriptor, which belongs to the stream.
    closedir(listing);
    return entries;
}

}  // namespace varlo
