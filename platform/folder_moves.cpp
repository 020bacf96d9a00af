#include "platform/folder_moves.hpp"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/system_error_text.hpp"

namespace varlo {

Result<std::filesystem::path> create_unique_folder(const std::filesystem::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return failure(system_error_text(errno));
    return std::filesystem::path(pattern);
}

Result<FolderMove> move_folder_into_place(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A folder that appears at `to` between the two tries is exchanged; one
    // that disappears is moved onto; a third round means something keeps
    // changing it, and that is reported.
    for (int round = 0; round < 3; ++round) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0)
            return FolderMove::exchanged;
        if (errno != ENOENT) return failure(system_error_text(errno));
        // ENOENT: `to` is missing (or `from` is: the plain rename says so).
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return FolderMove::moved;
        if (errno != EEXIST) return failure(system_error_text(errno));
    }
    return failure(system_error_text(EBUSY));
}

Status sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failure(system_error_text(errno));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) return failure(system_error_text(error));
    return {};
}

Status restrict_folder_to_owner(const std::filesystem::path& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return failure(system_error_text(errno));
    if (!S_ISDIR(status.st_mode)) return failure(system_error_text(ENOTDIR));
    // Root may change anyone's folder; a data folder that belongs to someone
    // else is theirs to set.
    if (status.st_uid != ::geteuid()) return failure(system_error_text(EPERM));
    if ((status.st_mode & 077) == 0) return {};
    if (::chmod(folder.c_str(), status.st_mode & 07700) != 0) return failure(system_error_text(errno));
    return {};
}

}  // namespace varlo
