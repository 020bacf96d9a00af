/*
 * Writes a new file through a raw descriptor and stays responsible for deleting it until the data
 * has reached the disk. create opens the path exclusively, each write advances the offset used for
 * early writeback, and finish syncs, closes and marks the file as kept; the destructor unlinks one
 * that was not. copy_into_new_file sends a whole source down that path and calls finish itself, so
 * a second finish by its caller would fail with EBADF.
 */
#include "platform/new_file.hpp"

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/system_error_text.hpp"

namespace varlo {

namespace {

// The kernel may take only part of the span, so the loop goes on at the first unwritten byte: if 4
// of 10 bytes are taken, the next call offers the last 6.
Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

class ReadDescriptor {
public:
    explicit ReadDescriptor(int fd) : fd_(fd) {}
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    ~ReadDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<NewFile> NewFile::create(const std::filesystem::path& path, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return failure(system_error_text(errno));
    // From here the object owns the descriptor, so a failing fchmod closes and deletes the file on
    // return.
    NewFile file(path, fd);
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return failure(system_error_text(errno));
    return file;
}

Result<NewFile> NewFile::create_beside(const std::filesystem::path& final_path, unsigned mode) {
    // The process id keeps programs apart, and the shared atomic counter keeps the threads of one
    // program apart.
    static std::atomic<unsigned> counter{0};
    for (unsigned attempt = 0;; ++attempt) {
        const std::filesystem::path path =
            final_path.parent_path() /
            fmt::format(".{}.new-{}-{}", final_path.filename().string(), ::getpid(), counter.fetch_add(1));
        // Another writer's name, left by a crash or taken this moment: try
        // the next one.
        std::error_code taken;
        // This check only skips names; the exclusive open in create has the last word. After 100
        // skips the next name goes to create whether or not it is taken, which ends the loop.
        if (std::filesystem::exists(std::filesystem::symlink_status(path, taken)) && attempt < 100) continue;
        return create(path, mode);
    }
}

// The source is left with descriptor -1 and marked finished, so its destructor neither closes nor
// unlinks what this object now owns.
NewFile::NewFile(NewFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      written_(other.written_),
      finished_(std::exchange(other.finished_, true)) {}

NewFile::~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!finished_) ::unlink(path_.c_str());
}

Status NewFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return failure(system_error_text(EBADF));
    if (Status written = write_all(fd_, bytes); !written) return written;
    // The disk starts on these bytes now, while the next ones are made, so
    // that finish() has little left to wait for; finish() reports any
    // failure of it.
    (void)::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
    written_ += bytes.size();
    return {};
}

Status NewFile::finish() {
    if (fd_ < 0) return failure(system_error_text(EBADF));
    if (::fsync(fd_) != 0) return failure(system_error_text(errno));
    // The descriptor is given up before the result is known, because Linux releases it even when
    // close reports an error. finished_ then stays false and the destructor deletes the file.
    const int result = ::close(std::exchange(fd_, -1));
    if (result != 0) return failure(system_error_text(errno));
    finished_ = true;
    return {};
}

Status copy_into_new_file(const std::filesystem::path& source, NewFile& file, const ByteWatcher& watch) {
    // O_NONBLOCK keeps the open from waiting for a writer when the source is a FIFO, which the
    // file type check then refuses.
    ReadDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (input.get() < 0) return failure(system_error_text(errno));
    struct stat status {};
    if (::fstat(input.get(), &status) != 0) return failure(system_error_text(errno));
    if (S_ISDIR(status.st_mode)) return failure(system_error_text(EISDIR));
    if (!S_ISREG(status.st_mode)) return failure("not a regular file");
    // Large pieces keep the system calls few; the programs are hundreds of
    // megabytes.
    std::vector<std::uint8_t> piece(4 << 20);
    for (;;) {
        const ssize_t got = ::read(input.get(), piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        if (got == 0) break;
        const std::span<const std::uint8_t> bytes(piece.data(), static_cast<std::size_t>(got));
        if (Status written = file.write(bytes); !written) return written;
        if (watch) watch(bytes);
    }
    return file.finish();
}

}  // namespace varlo
