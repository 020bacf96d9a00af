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

uint64_t ZipArchive::entry_count() const {
    zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    return count < 0 ? 0 : static_cast<uint64_t>(count);
}

std::optional<std::string> ZipArchive::stored_name(uint64_t index) const {
    const char* name = zip_get_name(archive_.get(), index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return std::nullopt;
    return std::string(name);
}

std::optional<uint64_t> ZipArchive::declared_size(uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
    return stat.size;
}

Result<std::vector<uint8_t>> ZipArchive::read_entry(uint64_t index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_.get(), index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        return failure(fmt::format("no entry {}", index));
    }
    std::unique_ptr<zip_file_t, FileCloser> file(zip_fopen_index(archive_.get(), index, 0));
    if (!file) return failure(zip_strerror(archive_.get()));

    const uint64_t declared = stat.size;
    std::vector<uint8_t> bytes;
    // The declared size is outside input: reserve from it only up to a bound.
    bytes.reserve(static_cast<std::size_t>(std::min<uint64_t>(declared, uint64_t{64} << 20)));
    uint8_t buffer[64 * 1024];
    for (;;) {
        zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) return failure(zip_error_strerror(zip_file_get_error(file.get())));
        if (got == 0) break;
        if (static_cast<uint64_t>(got) > declared - bytes.size()) return failure("more bytes than declared");
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (bytes.size() != declared) return failure("fewer bytes than declared");
    return bytes;
}

}  // namespace varlo
