/*
 * Collects small writes in memory and sends them to a descriptor in larger pieces; writing,
 * flushing, closing and destruction all pass bytes through one retrying loop. A descriptor of -1
 * marks a writer that is closed or moved from, and write, flush and close then fail with the text
 * of EBADF. Destruction and move assignment discard the result of their flush, so a caller that
 * must know whether the bytes were taken calls close.
 */
#include "platform/buffered_file_writer.hpp"

#include "platform/system_error_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace varlo {

namespace {

// Writes as much as the file takes; on failure the bytes written so far are
// removed from the front of `bytes`.
Status write_all(int fd, std::span<const std::uint8_t>& bytes) {
    // One call may take only part: of 5000 bytes it may take 3000, and the next round offers the
    // other 2000.
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return failure(system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

BufferedFileWriter::BufferedFileWriter(int fd) : fd_(fd) { buffer_.reserve(buffer_size); }

BufferedFileWriter::BufferedFileWriter(BufferedFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), buffer_(std::move(other.buffer_)) {
    other.buffer_.clear();
}

BufferedFileWriter& BufferedFileWriter::operator=(BufferedFileWriter&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        other.buffer_.clear();
    }
    return *this;
}

BufferedFileWriter::~BufferedFileWriter() { release(); }

void BufferedFileWriter::release() {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
}

Status BufferedFileWriter::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return failure(system_error_text(EBADF));
    // The buffer never holds more than 8192 bytes, so the subtraction cannot wrap. With 8000
    // buffered, 300 new bytes exceed the 192 left and force a flush; a piece over 8192 always
    // forces one, which keeps the bytes in order.
    if (bytes.size() > buffer_size - buffer_.size()) {
        if (Status flushed = flush(); !flushed) return flushed;
    }
    if (bytes.size() > buffer_size) return write_all(fd_, bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

Status BufferedFileWriter::flush() {
    if (fd_ < 0) return failure(system_error_text(EBADF));
    std::span<const std::uint8_t> pending = buffer_;
    Status written = write_all(fd_, pending);
    // write_all has shrunk pending to its unwritten tail, so this drops just the written front:
    // 5000 buffered and 3000 taken before an error leave 2000.
    buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(pending.size()));
    return written;
}

Status BufferedFileWriter::close() {
    if (fd_ < 0) return failure(system_error_text(EBADF));
    Status flushed = flush();
    buffer_.clear();
    // Closing can report a write that the system deferred.
    const int closed = ::close(std::exchange(fd_, -1));
    if (!flushed) return flushed;
    if (closed != 0) return failure(system_error_text(errno));
    return {};
}

Result<BufferedFileWriter> create_new_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failure(system_error_text(errno));
    return BufferedFileWriter(fd);
}

Result<BufferedFileWriter> create_or_truncate_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failure(system_error_text(errno));
    return BufferedFileWriter(fd);
}

}  // namespace varlo
