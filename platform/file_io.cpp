#include "platform/file_io.hpp"

#include "platform/system_error_text.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace varlo {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closing can report a failed write that the kernel deferred.
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A name that no other writer in this or another process picks at the same
// time; it starts with a dot and does not end in a config extension, so a
// file left by a crash is never listed or executed as a config.
std::filesystem::path temporary_path_beside(const std::filesystem::path& path, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    std::string name = fmt::format(".{}.tmp-{}-{}-{}", path.filename().string(), ::getpid(),
                                   counter.fetch_add(1), attempt);
    return path.parent_path() / name;
}

// Temporary files of earlier writes of `path` that were cut off (a kill or
// a power loss between creating and renaming): those of processes that no
// longer run are removed, so interrupted writes never pile up beside the
// file. A live process's temporary file is its write in progress and stays.
void remove_leftover_temporaries(const std::filesystem::path& path) {
    const std::string prefix = fmt::format(".{}.tmp-", path.filename().string());
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    if (error) return;
    for (; listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        if (error) return;
        const std::string name = listing->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        pid_t writer = 0;
        const auto [end, parse_error] = std::from_chars(rest.data(), rest.data() + rest.size(), writer);
        if (parse_error != std::errc() || end == rest.data() || *end != '-' || writer <= 0) continue;
        if (writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH) ::unlink(listing->path().c_str());
    }
}

// The file's bytes read straight into their one buffer, sized from the
// file's length up front: a map file is megabytes, and growing a buffer as
// it comes, then copying it into another, costs more than the reading.
template <typename Bytes>
Result<Bytes> read_whole_file_into(const std::filesystem::path& path, FileAccess access = FileAccess::shared) {
    // Opened without blocking, so that a pipe in the folder cannot hang the
    // caller before it is refused below. A secret is never read through a
    // link, which could point at any file the user can read.
    const int no_link = access == FileAccess::owner_only ? O_NOFOLLOW : 0;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | no_link));
    if (file.get() < 0) return failure(errno == ELOOP && no_link != 0 ? "not a regular file" : system_error_text(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return failure(system_error_text(errno));
    if (S_ISDIR(status.st_mode)) return failure(system_error_text(EISDIR));
    if (!S_ISREG(status.st_mode)) return failure("not a regular file");
    // Checked on the open file itself, so nothing can be swapped in between.
    if (access == FileAccess::owner_only) {
        if (status.st_uid != ::geteuid()) return failure("not owned by this user");
        if ((status.st_mode & 077) != 0) return failure("open to other users");
    }
    constexpr std::size_t growth = 65536;
    Bytes content;
    // One byte beyond the length, so the read that finds the end needs no
    // more room; a file that grows meanwhile is read on to its end.
    content.resize(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) content.resize(content.size() + growth);
        const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    content.resize(filled);
    return content;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
    return read_whole_file_into<std::string>(path);
}

Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path) {
    return read_whole_file_into<std::vector<std::uint8_t>>(path);
}

Result<std::string> read_owner_only_file(const std::filesystem::path& path) {
    return read_whole_file_into<std::string>(path, FileAccess::owner_only);
}

Status replace_file_contents(const std::filesystem::path& path, std::string_view bytes, FileAccess access) {
    const mode_t mode = access == FileAccess::owner_only ? 0600 : access == FileAccess::executable ? 0755 : 0666;
    remove_leftover_temporaries(path);
    std::filesystem::path temporary;
    int fd = -1;
    for (unsigned attempt = 0; fd < 0; ++attempt) {
        temporary = temporary_path_beside(path, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) return failure(system_error_text(errno));
    }
    FileDescriptor file(fd);
    auto give_up = [&](int error) -> Status {
        ::unlink(temporary.c_str());
        return failure(system_error_text(error));
    };
    // A umask that takes away the owner's own bits would leave a secret the
    // program cannot read back; set the mode exactly, still before any byte.
    if (access != FileAccess::shared && ::fchmod(file.get(), mode) != 0) return give_up(errno);
    if (Status written = write_all(file.get(), bytes); !written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::fsync(file.get()) != 0) return give_up(errno);
    if (file.close() != 0) return give_up(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return give_up(errno);
    // The rename itself lives in the folder; without this a crash could bring
    // back the old name's content. A folder that refuses it is no failure of
    // the write.
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

}  // namespace varlo
