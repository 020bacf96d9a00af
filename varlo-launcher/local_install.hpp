#pragma once

// `--install <build folder>`: the programs of a local build installed as
// the launcher's own version, `versions/0.0.4-p17`, in one step (see
// versions/version_staging.hpp): `varlo` and `varlo-ds`, which must be
// there, and `libsteam_api.so` when the build has one (Debian builds have
// none). Links in the build folder are followed (build/release holds links
// to the programs just built). A failure installs nothing.
// Texts: "can't copy {}: {}" (the build's file, the system's text) and
// "can't make {}: {}" (the folder).
// Entry point: install_local_build.

#include <filesystem>

#include "platform/result.hpp"

namespace varlo {

// The version folder installed.
Result<std::filesystem::path> install_local_build(const std::filesystem::path& launcher_folder,
                                                  const std::filesystem::path& build_folder);

}  // namespace varlo
