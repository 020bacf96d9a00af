#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// A file written through an 8192-byte buffer. Bytes that a failed write
// could not pass on stay buffered; errors are the system's texts ("No space
// left on device", ...).
class BufferedFileWriter {
public:
    static constexpr std::size_t buffer_size = 8192;

    // Takes ownership of a descriptor open for writing.
    explicit BufferedFileWriter(int fd);
    BufferedFileWriter(BufferedFileWriter&& other) noexcept;
    BufferedFileWriter& operator=(BufferedFileWriter&& other) noexcept;
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;
    // A writer dropped without close() still passes on what it buffered, as
    // far as the file takes it.
    ~BufferedFileWriter();

    // Buffers the bytes; the buffer is written out first when it cannot take
    // them, and a piece larger than the whole buffer goes straight to the file.
    Status write(std::span<const std::uint8_t> bytes);
    Status flush();
    // Flushes and closes; the file is closed even when the flush fails.
    Status close();

private:
    void release();

    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;  // the bytes not yet written, at most buffer_size
};

// A new file (never an existing one) behind a buffer.
Result<BufferedFileWriter> create_new_file(const std::filesystem::path& path);

// The file behind a buffer, created when missing and emptied when it exists,
// for output that replaces an earlier file of the same name.
Result<BufferedFileWriter> create_or_truncate_file(const std::filesystem::path& path);

}  // namespace varlo
