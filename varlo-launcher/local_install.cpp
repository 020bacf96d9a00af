/*
 * Copies the programs of a build folder into a staging area opened on the launcher folder, then
 * turns that area into the version folder named after this launcher's own version tag. The copies
 * come first and install_as last, so an error on the way returns before any version folder is
 * made.
 */
#include "varlo-launcher/local_install.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/version_tag.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"
#include "varlo-launcher/versions/version_staging.hpp"

namespace varlo {

Result<std::filesystem::path> install_local_build(const std::filesystem::path& launcher_folder,
                                                  const std::filesystem::path& build_folder) {
    Result<VersionStaging> staging = VersionStaging::begin(launcher_folder);
    if (!staging) return failure(staging.error());
    struct Program {
        std::string_view name;
        bool required;
    };
    for (const Program program : {Program{launcher_names::client, true}, Program{launcher_names::steam_library, false},
                                  Program{launcher_names::dedicated_server, true}}) {
        const std::filesystem::path source = build_folder / program.name;
        std::error_code missing;
        // Only a program that isn't required may be skipped. A missing required one goes on to
        // add_copy, whose error then names the file.
        if (!program.required && !std::filesystem::exists(std::filesystem::status(source, missing))) continue;
        if (Status copied = staging->add_copy(program.name, source); !copied)
            return failure(fmt::format("can't copy {}: {}", source.string(), copied.error()));
    }
    // Needed only for the error text; install_as gets the tag, not this path.
    const std::filesystem::path target = version_folder(launcher_folder, version_tag);
    Result<std::filesystem::path> installed = staging->install_as(version_tag);
    if (!installed) return failure(fmt::format("can't make {}: {}", target.string(), installed.error()));
    return installed;
}

}  // namespace varlo
