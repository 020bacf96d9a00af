#pragma once

// Installing a version as one step. A VersionStaging is a new folder of its
// own under `<launcher folder>/staging/`, outside `versions`, so nothing
// lists or starts it while it fills. Each file is written new (mode 0755,
// every write, the close and the fsync checked) and its SHA-256 taken from
// the bytes written. install_as() then writes the install record, makes the
// folder's entries durable and moves the folder to `versions/<version>` by
// one rename: an existing version folder is exchanged with it atomically
// (a program running from the old files keeps running) and its old files
// deleted. A staging that is dropped without a successful install_as()
// deletes its folder with everything in it, so a failed install leaves
// nothing behind.
// Texts: begin() fails with "can't make {}: {}" (the folder, the system's
// text); the other failures are the system's text alone, for the caller
// to word.
// Entry points: VersionStaging::begin, add_copy, add_bytes, install_as.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/folder_lock.hpp"
#include "platform/result.hpp"
#include "varlo-launcher/versions/install_record.hpp"

namespace varlo {

class VersionStaging {
public:
    static Result<VersionStaging> begin(const std::filesystem::path& launcher_folder);

    VersionStaging(VersionStaging&& other) noexcept;
    VersionStaging& operator=(VersionStaging&&) = delete;
    VersionStaging(const VersionStaging&) = delete;
    VersionStaging& operator=(const VersionStaging&) = delete;
    ~VersionStaging();

    const std::filesystem::path& folder() const { return folder_; }
    // The files staged so far, in order, with their digests.
    const InstallRecord& record() const { return record_; }

    // `name` is a plain file name other than the record's; staging a name
    // again replaces the earlier file.
    // A copy of `source`, links followed.
    Status add_copy(std::string_view name, const std::filesystem::path& source);
    Status add_bytes(std::string_view name, std::span<const std::uint8_t> bytes);
    // A file written piece by piece: `fill` hands every piece, in order, to
    // the writer it is given, and its failure (or the writer's) ends the
    // file, which is then deleted. Nothing is held whole.
    using PieceWriter = std::function<Status(std::span<const std::uint8_t>)>;
    Status add_pieces(std::string_view name, const std::function<Status(const PieceWriter&)>& fill);

    // Moves the staged files in as `versions/<version>` of the launcher
    // folder; returns that folder. `version` must pass
    // is_valid_version_name ("{} isn't a version name" otherwise).
    Result<std::filesystem::path> install_as(std::string_view version);

private:
    VersionStaging(std::filesystem::path launcher_folder, std::filesystem::path folder, FolderLock lock)
        : launcher_folder_(std::move(launcher_folder)), folder_(std::move(folder)), lock_(std::move(lock)) {}
    Result<std::filesystem::path> new_file_path(std::string_view name);

    std::filesystem::path launcher_folder_;
    std::filesystem::path folder_;  // empty once installed or moved from
    // Held on the folder while this install works in it, so another install
    // never takes it for one a killed install left behind.
    std::optional<FolderLock> lock_;
    InstallRecord record_;
};

}  // namespace varlo
