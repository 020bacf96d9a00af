/*
 * Builds a version in a staging folder of its own and publishes it by moving the whole folder.
 * begin creates and locks the folder, the add functions write files and note their digests in
 * record_, and install_as writes the record, syncs and moves. Until that move succeeds the
 * destructor deletes the folder, so an install given up earlier does not reach the versions
 * folder. An empty folder_ marks an object that owns nothing, after being moved from or after
 * installing.
 */
#include "varlo-launcher/versions/version_staging.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/sha256_digest.hpp"
#include "platform/folder_moves.hpp"
#include "platform/new_file.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/versions/version_order.hpp"

namespace varlo {

namespace {

// Used for each added file, libraries included, since the add functions take no mode.
constexpr unsigned program_mode = 0755;
constexpr unsigned record_mode = 0644;

// A name that stays a file directly in the folder and reads back as one
// line of the record.
bool is_plain_file_name(std::string_view name) {
    // The record's own name is refused because install_as creates that file itself at the end.
    if (name.empty() || name == "." || name == ".." || name == launcher_names::install_record) return false;
    return std::ranges::none_of(name,
                                [](char c) { return c == '/' || c == '\\' || c == '\n' || c == '\r' || c == '\0'; });
}

// Deletes every folder under `parent` that no install holds: what a killed
// or crashed install left behind. Each is held while it is deleted.
void delete_abandoned_stagings(const std::filesystem::path& parent) {
    std::error_code error;
    // If the folder can't be opened, this form yields an end iterator: nothing is cleaned up and
    // the new install goes on.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(parent, error)) {
        std::error_code ignored;
        // is_directory follows links, so a link to a folder would pass it; the second test limits
        // the deletion to real folders.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
        Result<FolderLock> lock = FolderLock::try_hold(entry.path());
        // The folder may have been moved or replaced between listing and locking, so the lock must
        // still belong to what lies at this path. A folder that can't be held is left alone.
        if (!lock || !lock->still_at(entry.path())) continue;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

}  // namespace

Result<VersionStaging> VersionStaging::begin(const std::filesystem::path& launcher_folder) {
    const std::filesystem::path parent = launcher_folder / launcher_names::staging_folder;
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return failure(fmt::format("can't make {}: {}", parent.string(), error.message()));
    // Runs before this install makes its own folder, so that one is not among the candidates.
    delete_abandoned_stagings(parent);
    // Another install clearing abandoned folders may take a new one before
    // it is held: then it is gone or held, and the next name is tried.
    constexpr int attempts = 8;
    std::string last_failure;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // Failing to create a folder ends the attempts at once; only a folder that could not be
        // held leads to another try.
        Result<std::filesystem::path> folder = create_unique_folder(parent, "install-");
        if (!folder) return failure(fmt::format("can't make {}: {}", (parent / "install-").string(), folder.error()));
        Result<FolderLock> lock = FolderLock::try_hold(*folder);
        if (!lock || !lock->still_at(*folder)) {
            // Kept for the message after the loop. A lock that was gained on a folder no longer at
            // its path has no error text, so one is supplied.
            last_failure = lock ? "taken away while it was made" : lock.error();
            continue;
        }
        // The folder becomes the version folder: readable like any program's.
        std::filesystem::permissions(*folder, std::filesystem::perms(0755), error);
        return VersionStaging(launcher_folder, std::move(*folder), std::move(*lock));
    }
    return failure(fmt::format("can't make {}: {}", (parent / "install-").string(), last_failure));
}

// std::exchange guarantees that the source's folder_ ends up empty, which a plain move of a path
// does not. Otherwise the source's destructor could delete the folder that now belongs to the new
// object.
VersionStaging::VersionStaging(VersionStaging&& other) noexcept
    : launcher_folder_(std::move(other.launcher_folder_)),
      folder_(std::exchange(other.folder_, {})),
      lock_(std::move(other.lock_)),
      record_(std::move(other.record_)) {
    other.lock_.reset();
}

// The body runs before the members are destroyed, so lock_ still covers the folder during the
// deletion. What can't be deleted is left for the cleanup in a later begin.
VersionStaging::~VersionStaging() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

// Adding a name a second time replaces the first file: its record entry and the file are both
// removed, which keeps one entry per name. The entry goes first, so record_ does not vouch for a
// file that is about to change.
Result<std::filesystem::path> VersionStaging::new_file_path(std::string_view name) {
    if (!is_plain_file_name(name)) return failure(fmt::format("{} isn't a file name of a version", name));
    const std::filesystem::path path = folder_ / name;
    const auto earlier = std::ranges::find(record_, name, &RecordedFile::name);
    if (earlier != record_.end()) {
        record_.erase(earlier);
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error) return failure(error.message());
    }
    return path;
}

Status VersionStaging::add_copy(std::string_view name, const std::filesystem::path& source) {
    Result<std::filesystem::path> path = new_file_path(name);
    if (!path) return failure(path.error());
    Result<NewFile> file = NewFile::create(*path, program_mode);
    if (!file) return failure(file.error());
    // Hashing the pieces as they are copied ties the digest to the bytes that were read for the
    // copy, without reading the source twice.
    Sha256Digest digest;
    if (Status copied =
            copy_into_new_file(source, *file, [&](std::span<const std::uint8_t> piece) { digest.add(piece); });
        !copied)
        return copied;
    record_.push_back({std::string(name), digest.finish()});
    return {};
}

Status VersionStaging::add_bytes(std::string_view name, std::span<const std::uint8_t> bytes) {
    Result<std::filesystem::path> path = new_file_path(name);
    if (!path) return failure(path.error());
    Result<NewFile> file = NewFile::create(*path, program_mode);
    if (!file) return failure(file.error());
    if (Status written = file->write(bytes); !written) return written;
    if (Status finished = file->finish(); !finished) return finished;
    // Added only once the file is written and finished, so a failed call leaves no entry in the
    // record.
    record_.push_back({std::string(name), sha256_of(bytes)});
    return {};
}

// For content that arrives in parts: fill receives a writer that hashes and writes each piece, and
// must return the writer's failures. The writer refers to locals of this call, so fill must not
// keep it for later.
Status VersionStaging::add_pieces(std::string_view name, const std::function<Status(const PieceWriter&)>& fill) {
    Result<std::filesystem::path> path = new_file_path(name);
    if (!path) return failure(path.error());
    Result<NewFile> file = NewFile::create(*path, program_mode);
    if (!file) return failure(file.error());
    Sha256Digest digest;
    const PieceWriter write = [&](std::span<const std::uint8_t> piece) -> Status {
        digest.add(piece);
        return file->write(piece);
    };
    if (Status filled = fill(write); !filled) return filled;
    if (Status finished = file->finish(); !finished) return finished;
    record_.push_back({std::string(name), digest.finish()});
    return {};
}

Result<std::filesystem::path> VersionStaging::install_as(std::string_view version) {
    // Checked before anything is written, so a refused name leaves the staging folder as it was
    // and another name can be tried.
    if (!is_valid_version_name(version)) return failure(fmt::format("{} isn't a version name", version));
    if (folder_.empty()) return failure("nothing staged");
    {
        // The inner block destroys this NewFile before the folder is synced and moved.
        Result<NewFile> record = NewFile::create(folder_ / launcher_names::install_record, record_mode);
        if (!record) return failure(record.error());
        // Built from the entries present now, so all files must have been added before this call.
        const std::string text = install_record_text(record_);
        if (Status written = record->write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            !written)
            return failure(written.error());
        if (Status finished = record->finish(); !finished) return failure(finished.error());
    }
    // The entries must be on disk before the rename that publishes them.
    if (Status synced = sync_folder(folder_); !synced) return failure(synced.error());
    const std::filesystem::path versions = versions_folder(launcher_folder_);
    std::error_code error;
    std::filesystem::create_directories(versions, error);
    if (error) return failure(error.message());
    const std::filesystem::path target = versions / version;
    // On failure folder_ is still set, and the destructor deletes the staged files.
    Result<FolderMove> moved = move_folder_into_place(folder_, target);
    if (!moved) return failure(moved.error());
    (void)sync_folder(versions);
    // After an exchange the staging folder holds the old version; a program
    // still running from it keeps its files until it ends. After a plain
    // move there is nothing left to delete.
    if (*moved == FolderMove::exchanged) std::filesystem::remove_all(folder_, error);
    // With this cleared the destructor deletes nothing, and a second install_as answers "nothing
    // staged".
    folder_.clear();
    return target;
}

}  // namespace varlo
