/*
 * Writes zip archives through libzip for tests. Every entry becomes a libzip source, either a view
 * of the entry's content or a generator of zeros, and is added with its compression, password and
 * Unix mode. libzip pulls the data only in zip_close, so entries must stay alive and unchanged
 * until then. Failures before or during closing discard the archive and are thrown as
 * std::runtime_error.
 */
#include "tests/support/pk3_writer.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zip.h>

#include "tests/support/temp_folder.hpp"

namespace varlo::testing {
namespace {

// A libzip source giving `remaining` zero bytes, read once from the start.
struct ZeroSource {
    std::uint64_t size = 0;
    std::uint64_t remaining = 0;
};

// libzip drives this with commands: opening rewinds, reads hand out zeros until none remain, and a
// read that returns 0 marks the end.
zip_int64_t zero_source_callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* zeros = static_cast<ZeroSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        zeros->remaining = zeros->size;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t count = std::min<zip_uint64_t>(length, zeros->remaining);
        std::memset(data, 0, count);
        zeros->remaining -= count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        // Gives the size up front and marks just that field as valid.
        stat->size = zeros->size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        // The answer is a pair of ints, the libzip and system error codes; both are zero as
        // reading zeros can't fail.
        std::memset(data, 0, 2 * sizeof(int));
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        // libzip sends this when it drops the source, which makes the source the owner of the
        // state.
        delete zeros;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

zip_source_t* entry_source(zip_t* archive, const Pk3Entry& entry) {
    // The final 0 tells libzip not to free the buffer, which the entry still owns. A zero_bytes
    // above 0 wins over any content.
    if (entry.zero_bytes == 0) return zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
    auto* zeros = new ZeroSource{entry.zero_bytes, entry.zero_bytes};
    zip_source_t* source = zip_source_function(archive, zero_source_callback, zeros);
    // No source was made to take ownership, so the state is freed here.
    if (source == nullptr) delete zeros;
    return source;
}

}  // namespace

// With size 0 the entry falls back to its empty content, which gives an empty file all the same.
Pk3Entry zero_filled_entry(std::string stored_name, std::uint64_t size) {
    Pk3Entry entry(std::move(stored_name), {}, true);
    entry.zero_bytes = size;
    return entry;
}

void write_pk3(const std::filesystem::path& path, const std::vector<Pk3Entry>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("can't create " + path.string());
    for (const Pk3Entry& entry : entries) {
        zip_source_t* source = entry_source(archive, entry);
        // Adding doesn't overwrite, so a second entry with the same name fails here and throws.
        zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // The archive takes over a source only when the add succeeds; until then it must be
            // freed by hand.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("can't add " + entry.name);
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        if (!entry.password.empty() && zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                                               ZIP_EM_AES_256, entry.password.c_str()) != 0) {
            zip_discard(archive);
            throw std::runtime_error("can't encrypt " + entry.name);
        }
        // Unix modes live in the upper 16 bits of the external attributes: 0120777 is 0xA1FF and
        // is stored as 0xA1FF0000.
        if (entry.unix_mode &&
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             *entry.unix_mode << 16) != 0) {
            zip_discard(archive);
            throw std::runtime_error("can't set the mode of " + entry.name);
        }
    }
    // The buffers are read while closing, so they must outlive this call only.
    if (zip_close(archive) != 0) {
        // A failed close leaves the archive open, so it still has to be released.
        zip_discard(archive);
        throw std::runtime_error("can't write " + path.string());
    }
}

std::string pk3_bytes(const std::vector<Pk3Entry>& entries) {
    TempFolder folder;
    const std::filesystem::path path = folder / "archive.zip";
    write_pk3(path, entries);
    std::ifstream file(path, std::ios::binary);
    // The whole file is copied into the result before the stream and then the folder are
    // destroyed.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace varlo::testing
