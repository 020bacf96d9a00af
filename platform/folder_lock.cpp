/*
 * Locks a folder through an open descriptor that the object owns; opening and locking are separate
 * steps, so still_at lets a caller check afterwards that the path still names the locked folder.
 */
#include "platform/folder_lock.hpp"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_error_text.hpp"

namespace varlo {

Result<FolderLock> FolderLock::try_hold(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return failure(system_error_text(errno));
    // Owning the descriptor before the first attempt makes each failing return below close it.
    FolderLock lock(fd);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return failure("held by another process");
        return failure(system_error_text(errno));
    }
}

// The source is left with -1, so its destructor does not release the lock.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// Closing the last descriptor of the open folder lets the lock go.
FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderLock::still_at(const std::filesystem::path& folder) const {
    struct stat held {};
    struct stat named {};
    // With lstat, a link put at the path does not pass for its target.
    if (::fstat(fd_, &held) != 0 || ::lstat(folder.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace varlo
