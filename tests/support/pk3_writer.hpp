#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varlo::testing {

// One entry of a generated pk3: its name as stored (raw bytes, so a name that
// is not UTF-8 is stored as code page 437 text), its content and how it is
// compressed; a password makes it an AES-256 encrypted entry.
struct Pk3Entry {
    Pk3Entry(std::string stored_name, std::string stored_content, bool deflate = true, std::string entry_password = {})
        : name(std::move(stored_name)),
          content(std::move(stored_content)),
          deflated(deflate),
          password(std::move(entry_password)) {}

    std::string name;
    std::string content;
    bool deflated = true;
    std::string password;
    // When set, the entry holds this many zero bytes in place of content,
    // made while the archive is written: a deflated entry of a gigabyte takes
    // about a megabyte on disk and no gigabyte in the test's memory.
    std::uint64_t zero_bytes = 0;
    // A Unix file mode stored with the entry (0120777: a symbolic link whose
    // content is its target); none stores the archiver's default.
    std::optional<std::uint32_t> unix_mode;

    static Pk3Entry link(std::string stored_name, std::string target) {
        Pk3Entry entry(std::move(stored_name), std::move(target), false);
        entry.unix_mode = 0120777;
        return entry;
    }
};

// A deflated entry of `size` zero bytes (a decompression bomb).
Pk3Entry zero_filled_entry(std::string stored_name, std::uint64_t size);

// Writes a zip archive holding the entries in the given central-directory order.
void write_pk3(const std::filesystem::path& path, const std::vector<Pk3Entry>& entries);

// The same archive's bytes, made in a temporary file.
std::string pk3_bytes(const std::vector<Pk3Entry>& entries);

}  // namespace varlo::testing
