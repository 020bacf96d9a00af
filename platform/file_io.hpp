#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.hpp"

namespace varlo {

// The whole content of a regular file (links followed); the error is the
// system's text for the failure ("No such file or directory", "Is a
// directory", ...) or "not a regular file" for pipes and devices, which are
// refused so that a read never blocks.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// The same, as bytes.
Result<std::vector<std::uint8_t>> read_whole_file_bytes(const std::filesystem::path& path);

// Who may read a file that replace_file_contents writes: everyone the umask
// lets (configs, lists), its owner alone (secrets such as a sign-in token),
// or everyone, to read and run, written by its owner (0755 exactly: desktop
// entries, which a desktop starts only when they are executable).
enum class FileAccess { shared, owner_only, executable };

// The whole content of a secret: a regular file reached without following a
// link, owned by this process's user, with no group or other permission bit.
// A file others could have read or written is no secret of this user's any
// more. Errors: the system's text, "not a regular file", "not owned by this
// user", "open to other users".
Result<std::string> read_owner_only_file(const std::filesystem::path& path);

// Replaces the file's content so that a crash at any moment leaves either the
// old file or the new one, never a part: the bytes go to a new file in the
// same folder, reach the disk, and that file is then renamed over the old one.
// An owner-only file is created with mode 0600 before its first byte, so no
// other user ever sees a moment where it can be read; the umask cannot widen
// it. The error is the system's text for the step that failed. Temporary
// files that earlier writes of the same file left behind when they were cut
// off (their process gone) are removed first.
Status replace_file_contents(const std::filesystem::path& path, std::string_view bytes,
                             FileAccess access = FileAccess::shared);

}  // namespace varlo
