#pragma once

// The install record `.installed` of a version folder: one line per
// installed file, its SHA-256 as 64 lower-case hex digits, two blanks and
// its name, which is what `sha256sum -c .installed` checks in that folder.
// It is written last, when every file is on disk, so its presence marks a
// finished install, and it tells later what each file held when installed
// (the self-update copies a launcher only when it still matches).
// Entry points: InstallRecord, install_record_text, parse_install_record,
// read_install_record, recorded_digest.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/sha256_digest.hpp"
#include "platform/result.hpp"

namespace varlo {

struct RecordedFile {
    std::string name;
    Sha256 digest{};
    friend bool operator==(const RecordedFile&, const RecordedFile&) = default;
};

using InstallRecord = std::vector<RecordedFile>;

std::string install_record_text(const InstallRecord& record);

// The lines of that form, in order; any other line is passed over.
InstallRecord parse_install_record(std::string_view text);

// The record of a version folder; the error is the system's text.
Result<InstallRecord> read_install_record(const std::filesystem::path& version_folder);

// The digest of the last line naming the file.
std::optional<Sha256> recorded_digest(const InstallRecord& record, std::string_view name);

}  // namespace varlo
