#pragma once

// The names of what lies in the launcher folder on this system, in one
// place: every path and every text that names one of these files takes it
// from here.
//
//   <launcher folder>/varlo-launcher           the launcher
//   <launcher folder>/varlo-launcher.old       the one a self-update replaced
//   <launcher folder>/versions/<version>/      one installed version:
//       varlo, varlo-ds, libsteam_api.so, varlo-launcher, .installed
//   <launcher folder>/staging/<one install>/   an install being filled

#include <string_view>

namespace varlo::launcher_names {

inline constexpr std::string_view client = "varlo";
inline constexpr std::string_view dedicated_server = "varlo-ds";
inline constexpr std::string_view launcher = "varlo-launcher";
inline constexpr std::string_view old_launcher = "varlo-launcher.old";
inline constexpr std::string_view steam_library = "libsteam_api.so";
inline constexpr std::string_view versions_folder = "versions";
inline constexpr std::string_view staging_folder = "staging";
// The install record: each installed file's SHA-256, written last.
inline constexpr std::string_view install_record = ".installed";

}  // namespace varlo::launcher_names
