#pragma once

// A folder that one owner at a time works in, marked by an advisory lock
// (flock) on the folder itself: held while the FolderLock lives, and by
// nobody once its process has ended, however it ended. Installs hold their
// staging folder this way, so a later install can tell a folder abandoned
// by a killed one from a folder another install is still filling.
// Entry points: FolderLock::try_hold, FolderLock::still_at.

#include <filesystem>

#include "platform/result.hpp"

namespace varlo {

class FolderLock {
public:
    // Takes the lock without waiting. Fails with "held by another process"
    // when someone holds it, else with the system's text.
    static Result<FolderLock> try_hold(const std::filesystem::path& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&&) = delete;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

    // Whether the held folder is still the one at `folder`: one that was
    // deleted, or replaced by another of that name, between the opening and
    // the locking is not.
    bool still_at(const std::filesystem::path& folder) const;

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace varlo
