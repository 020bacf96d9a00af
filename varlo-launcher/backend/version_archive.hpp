#pragma once

// What a version's zip archive may put into an install, and how it gets
// there. Entry points: version_file_names, unpack_version_archive.
//
// Every entry name is checked before anything is written: one that is
// absolute, starts with a drive, holds a ".." part (split at '/' and '\') or
// a NUL would leave the version folder and fails the whole archive. Of the
// rest, only the four programs of a version are taken, by the exact last
// part of their names, wherever they lie in the archive; folder entries are
// passed over, and a taken entry stored as a link fails like a name that
// leaves. Taken entries are written piece by piece, at most
// 1,000,000,000 bytes each; a later entry of one name wins.

#include <array>
#include <string_view>

#include "common/zip_archive.hpp"
#include "platform/result.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {

inline constexpr std::array<std::string_view, 4> version_file_names = {
    launcher_names::client, launcher_names::dedicated_server, launcher_names::steam_library, launcher_names::launcher};

// The largest program taken from an archive.
inline constexpr std::uint64_t largest_version_file = 1'000'000'000;

// Unpacks the archive of `version` into the staging. Failures:
// "not a version zip: {} leaves the version folder" (the entry's name as
// text), "not a version zip: {} is larger than 1000000000 bytes", the zip
// reader's text alone for an entry that cannot be opened or read, the file
// system's text alone for a file that cannot be written, and
// "{} has no varlo" (the version) when the client is not among the files.
Status unpack_version_archive(ZipArchive& archive, VersionStaging& staging, std::string_view version);

}  // namespace varlo
