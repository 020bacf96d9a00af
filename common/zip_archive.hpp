#pragma once

// Reading zip archives (pk3s, release archives) through libzip: ZipArchive
// opens one from a file or over bytes in memory, tells each entry's stored
// name, size and kind, and reads an entry whole or piece by piece with its
// checksum and declared size checked.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

struct zip;

namespace varlo {

// A zip archive open for reading; the file stays open for the object's life.
// Reading an entry moves the archive's file position, so one thread at a time.
class ZipArchive {
public:
    static Result<ZipArchive> open(const std::filesystem::path& path);
    // An archive over bytes that the caller keeps alive and unchanged for
    // the archive's life: read in place, never copied. The error is the
    // reader's text.
    static Result<ZipArchive> open_bytes(std::string_view bytes);

    uint64_t entry_count() const;

    // The entry's name as the bytes stored in the central directory, or none
    // for an index the archive does not have.
    std::optional<std::string> stored_name(uint64_t index) const;

    // What the central directory says of an entry, or none for an index the
    // archive does not have.
    struct EntryFacts {
        uint64_t size = 0;  // declared, uncompressed
        bool link = false;  // stored as a symbolic link by a Unix archiver
    };
    std::optional<EntryFacts> entry_facts(uint64_t index) const;

    // The entry's whole content, decompressed, with its CRC-32 and its
    // declared size checked.
    Result<std::vector<uint8_t>> read_entry(uint64_t index);

    // The entry's content handed to `take` in pieces as it is decompressed,
    // so a large entry is never held whole. Fails with the reader's text (an
    // entry that cannot be opened, a damaged or encrypted one, a CRC error,
    // which shows only at its end), "more bytes than declared" or "fewer
    // bytes than declared", or take's own failure, which stops the reading.
    using PieceTaker = std::function<Status(std::span<const uint8_t>)>;
    Status read_entry_pieces(uint64_t index, const PieceTaker& take);

private:
    struct Closer {
        void operator()(zip* archive) const;
    };
    explicit ZipArchive(zip* archive) : archive_(archive) {}
    std::unique_ptr<zip, Closer> archive_;
};

}  // namespace varlo
