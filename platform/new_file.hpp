#pragma once

// Files made whole or not at all, for installs: NewFile creates a file that
// did not exist, with its permission bits set exactly before the first byte
// (the umask cannot change them), checks every write, and reaches the disk
// in finish() (fsync, then a checked close, which can report a write the
// kernel deferred). A NewFile dropped before finish() succeeded is deleted,
// so a failure leaves no part of a file behind. copy_into_new_file copies
// another file (links followed) through it, showing every piece to a
// watcher as it passes, so a digest of the bytes written costs no second
// read. Errors are the system's texts.
// Entry points: NewFile::create, NewFile::create_beside, copy_into_new_file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "platform/result.hpp"

namespace varlo {

class NewFile {
public:
    // `mode` holds permission bits only (0755, 0644).
    static Result<NewFile> create(const std::filesystem::path& path, unsigned mode);

    // A new file of a name of its own in the folder of `final_path`, starting
    // with a dot, for a caller that renames it over `final_path` once it is
    // whole.
    static Result<NewFile> create_beside(const std::filesystem::path& final_path, unsigned mode);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    const std::filesystem::path& path() const { return path_; }

    Status write(std::span<const std::uint8_t> bytes);
    // Flushes to the disk and closes; after success the file stays.
    Status finish();

private:
    NewFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    bool finished_ = false;
};

using ByteWatcher = std::function<void(std::span<const std::uint8_t>)>;

// Copies `source` (a regular file, links followed) into `file` and finishes
// it; `watch` sees every piece written, in order.
Status copy_into_new_file(const std::filesystem::path& source, NewFile& file, const ByteWatcher& watch);

}  // namespace varlo
