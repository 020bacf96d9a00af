#pragma once

// Bringing the classic game's settings and binds in: which of its config
// files to read (qzconfig.cfg, then repconfig.cfg, in the baseq3 folder of
// each entry of its install folder, or a file the player names), and the
// conversion of their commands into this client's config text, with the
// commands it cannot carry over listed apart. The result waits in the load
// dialog like any config from outside.
//
// Entry points: classic_config_candidates, classic_files_to_read,
// commands_are_known, convert_classic_config, import_classic_config.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "platform/result.hpp"
#include "varlo/configs/config_lines.hpp"

namespace varlo {

inline constexpr std::string_view no_classic_config = "no classic config found (importclassic <file> to pick one)";

// For each entry of the classic install folder in listing order, its
// baseq3/qzconfig.cfg and then baseq3/repconfig.cfg, each when it exists.
std::vector<std::filesystem::path> classic_config_candidates(const std::filesystem::path& classic_folder);

// Without a name, every candidate; an absolute name as it is; a relative one
// with ".cfg" added unless it ends so, next to the first candidate (none
// without candidates).
std::vector<std::filesystem::path> classic_files_to_read(std::span<const std::filesystem::path> candidates,
                                                         std::optional<std::string_view> typed);

// Whether every command of the text, up to the first without words, starts
// with a word the console knows (after lowering): a built-in, an alias, a
// cvar or a registered command.
bool commands_are_known(const Console& console, std::string_view text);

struct ClassicImport {
    std::string text;                  // this client's commands, a line each
    std::vector<std::string> skipped;  // the commands not carried over, rebuilt
    friend bool operator==(const ClassicImport&, const ClassicImport&) = default;
};

// set/seta of a cvar this client has in a config part, bind of a valid key
// to known commands and alias of known commands are kept (names lowered);
// everything else is skipped.
ClassicImport convert_classic_config(const Console& console, std::string_view classic_text);

// Reads the files whole, in order, and converts their joined texts into the
// config waiting for the load dialog, titled "classic config ({})" with the
// files' names. The error is no_classic_config without files, or the
// "can't read {}: {}" of the first file that cannot be read.
Result<PendingConfig> import_classic_config(const Console& console, std::span<const std::filesystem::path> files);

}  // namespace varlo
