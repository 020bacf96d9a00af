#include "common/zip_archive.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <zip.h>

namespace varlo {
namespace {

std::string error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

}  // namespace

void ZipArchive::Closer::operator()(zip* archive) const { zip_discard(archive); }

Result<ZipArchive> ZipArchive::open(const std::filesystem::path& path) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return failure(fmt::format("can't open {}: {}", path.string(), error_text(code)));
    return ZipArchive(archive);
}

Result<ZipArchive> ZipArchive::open_bytes(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // freep 0: the source reads the caller's bytes and never frees them.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return failure(std::move(text));
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return failure(std::move(text));
    }
    zip_error_fini(&error);
    return ZipArchive(archive);
}

uint64_t ZipArchive::entry_count() const {
    zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

std::optional<std::string> ZipArchive::stored_name(uint64_t index) const {
    const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

std::optional<ZipArchive::EntryFacts> ZipArchive::entry_facts(uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
    EntryFacts facts;
    facts.size = stat.size;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
        // The upper half holds the Unix file mode; its type bits 0120000
        // mark a symbolic link, whose content is the path it points to.
        constexpr zip_uint32_t type_bits = 0170000;
        constexpr zip_uint32_t link_type = 0120000;
        facts.link = ((attributes >> 16) & type_bits) == link_type;
    }
    return facts;
}

Status ZipArchive::read_entry_pieces(uint64_t index, const PieceTaker& take) {
    const std::optional<EntryFacts> facts = entry_facts(index);
    if (!facts) return failure(fmt::format("no entry {}", index));
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_.get(), index, 0));
    if (!file) return failure(zip_strerror(archive_.get()));
    const uint64_t declared = facts->size;
    uint64_t read = 0;
    uint8_t buffer[64 * 1024];
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) return failure(zip_error_strerror(zip_file_get_error(file.get())));
        if (got == 0) break;
        if (static_cast<uint64_t>(got) > declared - read) return failure("more bytes than declared");
        read += static_cast<uint64_t>(got);
        if (Status taken = take(std::span<const uint8_t>(buffer, static_cast<std::size_t>(got))); !taken) return taken;
    }
    if (read != declared) return failure("fewer bytes than declared");
    return {};
}

Result<std::vector<uint8_t>> ZipArchive::read_entry(uint64_t index) {
    const std::optional<EntryFacts> facts = entry_facts(index);
    if (!facts) return failure(fmt::format("no entry {}", index));
    std::vector<uint8_t> bytes;
    // The declared size is outside input: reserve from it only up to a bound.
    bytes.reserve(static_cast<std::size_t>(std::min<uint64_t>(facts->size, uint64_t{64} << 20)));
    Status read = read_entry_pieces(index, [&bytes](std::span<const uint8_t> piece) -> Status {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    });
    if (!read) return failure(read.error());
    return bytes;
}

}  // namespace varlo
