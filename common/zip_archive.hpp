#pragma once

// Reading pk3 (zip) archives through libzip: ZipArchive opens one, gives each
// entry's stored name and reads an entry whole with its checksum checked.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

struct zip;

namespace varlo {

// A zip archive open for reading; the file stays open for the object's life.
// Reading an entry moves the archive's file position, so one thread at a time.
class ZipArchive {
public:
    static Result<ZipArchive> open(const std::filesystem::path& path);

    uint64_t entry_count() const;

    // The entry's name as the bytes stored in the central directory, or none
    // for an index the archive does not have.
    std::optional<std::string> stored_name(uint64_t index) const;

    // The entry's size once decompressed, as its central directory declares
    // it (outside input: check it before reading), or none for an index the
    // archive does not have.
    std::optional<uint64_t> declared_size(uint64_t index) const;

    // The entry's whole content, decompressed, with its CRC-32 and its
    // declared size checked. The inflated bytes are counted as they come, so
    // an entry never takes more memory than its declared size.
    Result<std::vector<uint8_t>> read_entry(uint64_t index);

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    std::unique_ptr<zip, Closer> archive_;
};

}  // namespace varlo
