// pk3 archives: the bytes as a .pk3 file, opened as a game file source (the
// name index), then every entry read through the index and by number.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "common/game_files.hpp"
#include "common/zip_archive.hpp"
#include "fuzz/fuzz_input.hpp"
#include "fuzz/scratch_folder.hpp"

using namespace varlo;

namespace {

// Entries are read whole; a bomb that inflates past this is not worth the time.
constexpr uint64_t max_entries_read = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::filesystem::path path = fuzz::scratch_folder() / "fuzz.pk3";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) fuzz::broken("writing the archive");
    }
    std::optional<ArchiveSource> source = open_archive_source(path);
    if (!source) return 0;
    std::vector<std::string> names;
    for (const auto& [lower, entry] : source->names) {
        fuzz::check(entry.index < source->archive.entry_count(), "an index entry past the central directory");
        names.push_back(lower);
    }
    const uint64_t count = source->archive.entry_count();
    for (uint64_t index = 0; index < count && index < max_entries_read; ++index) {
        (void)source->archive.stored_name(index);
        (void)source->archive.read_entry(index);
    }
    fuzz::check(!source->archive.stored_name(count).has_value(), "a name past the last entry");
    GameFiles files;
    files.sources.emplace_back(std::move(*source));
    for (std::size_t i = 0; i < names.size() && i < max_entries_read; ++i) (void)read_game_file(files, names[i]);
    return 0;
}
