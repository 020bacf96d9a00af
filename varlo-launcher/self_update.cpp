#include "varlo-launcher/self_update.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/sha256_digest.hpp"
#include "platform/new_file.hpp"
#include "varlo-launcher/versions/install_record.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/versions/version_order.hpp"

namespace varlo {

namespace {

LauncherUpdateFailed failed(std::string_view reason) { return {fmt::format("can't update the launcher: {}", reason)}; }

}  // namespace

SelfUpdateResult self_update_launcher(const std::filesystem::path& launcher_folder, std::string_view own_version) {
    const std::filesystem::path running = launcher_folder / launcher_names::launcher;
    const std::filesystem::path old = launcher_folder / launcher_names::old_launcher;
    std::error_code error;
    // Normally missing; Linux lets it go even while a launcher runs from it.
    std::filesystem::remove(old, error);

    const std::vector<std::string> installed = installed_versions(launcher_folder);
    if (installed.empty()) return NothingToUpdate{};
    const std::string& newest = installed.front();
    if (!version_is_newer(newest, own_version)) return NothingToUpdate{};
    const std::filesystem::path folder = version_folder(launcher_folder, newest);
    const std::filesystem::path shipped = folder / launcher_names::launcher;
    if (!std::filesystem::is_regular_file(std::filesystem::status(shipped, error))) return NothingToUpdate{};
    if (std::filesystem::exists(std::filesystem::symlink_status(old, error))) return NothingToUpdate{};

    // Only a launcher that still holds what its install recorded is copied:
    // a file changed since, or one the install never finished, is not.
    const std::string mismatch = fmt::format("{} doesn't match how version {} was installed", shipped.string(), newest);
    Result<InstallRecord> record = read_install_record(folder);
    const std::optional<Sha256> recorded = record ? recorded_digest(*record, launcher_names::launcher) : std::nullopt;
    if (!recorded) return failed(mismatch);

    // The new launcher is whole on disk before anything changes: copied to
    // a file of its own beside the running one, checked against the record
    // by the bytes actually written, and only then renamed into place, the
    // running file keeping a second name. A complete launcher is in place at
    // every moment.
    Result<NewFile> copy = NewFile::create_beside(running, 0755);
    if (!copy) return failed(copy.error());
    Sha256Digest digest;
    if (Status copied =
            copy_into_new_file(shipped, *copy, [&](std::span<const std::uint8_t> piece) { digest.add(piece); });
        !copied)
        return failed(copied.error());
    const std::filesystem::path copied_path = copy->path();
    auto drop_copy = [&] {
        std::error_code ignored;
        std::filesystem::remove(copied_path, ignored);
    };
    if (digest.finish() != *recorded) {
        drop_copy();
        return failed(mismatch);
    }
    std::filesystem::create_hard_link(running, old, error);
    if (error) {
        drop_copy();
        return failed(error.message());
    }
    std::filesystem::rename(copied_path, running, error);
    if (error) {
        drop_copy();
        std::error_code ignored;
        std::filesystem::remove(old, ignored);
        return failed(error.message());
    }
    return LauncherUpdated{newest};
}

}  // namespace varlo
