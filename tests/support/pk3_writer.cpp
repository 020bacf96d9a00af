#include "tests/support/pk3_writer.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zip.h>

#include "tests/support/temp_folder.hpp"

namespace varlo::testing {

void write_pk3(const std::filesystem::path& path, const std::vector<Pk3Entry>& entries) {
    std::filesystem::create_directories(path.parent_path());
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) throw std::runtime_error("can't create " + path.string());
    for (const Pk3Entry& entry : entries) {
        zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
        zip_int64_t index = source == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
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
        if (entry.unix_mode &&
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             *entry.unix_mode << 16) != 0) {
            zip_discard(archive);
            throw std::runtime_error("can't set the mode of " + entry.name);
        }
    }
    // The buffers are read while closing, so they must outlive this call only.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("can't write " + path.string());
    }
}

std::string pk3_bytes(const std::vector<Pk3Entry>& entries) {
    TempFolder folder;
    const std::filesystem::path path = folder / "archive.zip";
    write_pk3(path, entries);
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace varlo::testing
