/*
 * Lists a folder with the error-code forms of the filesystem calls, so a failing one shortens the
 * result instead of throwing.
 */
#include "platform/folder_listing.hpp"

#include <system_error>

namespace varlo {

bool status_readable(const std::filesystem::directory_entry& entry) {
    std::error_code error;
    (void)entry.status(error);
    return !error;
}

std::vector<std::filesystem::directory_entry> readable_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::directory_entry> entries;
    std::error_code error;
    std::filesystem::directory_iterator listing(folder, error);
    // The error is tested first, so a failed open or increment ends the loop.
    for (; !error && listing != std::filesystem::directory_iterator(); listing.increment(error)) {
        if (status_readable(*listing)) entries.push_back(*listing);
    }
    return entries;
}

}  // namespace varlo
