/*
 * Builds the list of demo files on disk. list_demos walks the two folders and passes their entries
 * to read_demo_list_entry, which filters by file kind and name, then gathers size, write time and
 * header version. file_time_of converts write times to an unsigned count since 1601, and the list
 * is sorted on that count.
 */
#include "varlo/demo/demo_list.hpp"

#include <algorithm>
#include <system_error>

#include "common/text.hpp"
#include "platform/folder_listing.hpp"
#include "varlo/demo/demo_reader.hpp"

namespace varlo {

namespace {

constexpr std::string_view demo_extension = ".vdemo";
// From 1601-01-01 to 1970-01-01 in 100 ns units.
constexpr std::int64_t unix_epoch_in_file_time = 116'444'736'000'000'000;

using FileTicks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

}  // namespace

std::optional<std::string> demo_name_of_file(std::string_view file_name) {
    // The size test refuses a bare ".vdemo", whose name would be empty.
    if (file_name.size() <= demo_extension.size() || !file_name.ends_with(demo_extension)) return std::nullopt;
    std::string name(file_name.substr(0, file_name.size() - demo_extension.size()));
    if (!is_valid_utf8(name)) return std::nullopt;
    return name;
}

std::uint64_t file_time_of(std::chrono::system_clock::time_point time) {
    const auto ticks = std::chrono::floor<FileTicks>(time.time_since_epoch()).count();
    // Below this the sum would be negative and wrap to a huge unsigned value.
    if (ticks < -unix_epoch_in_file_time) return 0;
    // Times between 1601 and 1970 have negative ticks; unsigned addition wraps around to the right
    // sum, so -1 gives 116,444,735,999,999,999.
    return static_cast<std::uint64_t>(ticks) + static_cast<std::uint64_t>(unix_epoch_in_file_time);
}

std::optional<DemoListEntry> read_demo_list_entry(const std::filesystem::directory_entry& entry,
                                                  std::string_view folder) {
    std::error_code error;
    if (!entry.is_regular_file(error)) return std::nullopt;
    std::optional<std::string> name = demo_name_of_file(entry.path().filename().string());
    if (!name) return std::nullopt;
    const std::uintmax_t size = entry.file_size(error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type written = entry.last_write_time(error);
    if (error) return std::nullopt;
    // A header that can't be read leaves the version empty and keeps the file in the list, while a
    // failed size or time query above drops it.
    return DemoListEntry{.name = std::move(*name),
                         .version = read_demo_file_header(entry.path()).value_or(std::string()),
                         .size = size,
                         .modified = file_time_of(std::chrono::file_clock::to_sys(written)),
                         .server_demo = folder == "serverdemos"};
}

std::vector<DemoListEntry> list_demos() {
    std::vector<DemoListEntry> demos;
    for (const std::string_view folder : {std::string_view("demos"), std::string_view("serverdemos")}) {
        for (const std::filesystem::directory_entry& entry : readable_entries(demo_path(folder, ""))) {
            if (std::optional<DemoListEntry> demo = read_demo_list_entry(entry, folder)) {
                demos.push_back(std::move(*demo));
            }
        }
    }
    std::ranges::stable_sort(demos, [](const DemoListEntry& a, const DemoListEntry& b) { return a.modified > b.modified; });
    return demos;
}

}  // namespace varlo
