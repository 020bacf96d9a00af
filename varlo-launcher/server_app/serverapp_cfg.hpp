#pragma once

// serverapp.cfg, the settings model as console text that the dedicated
// server runs at its start (`+exec serverapp`) and that the server app reads
// back when it opens: two comment lines (181 bytes with their line feeds),
// one `name "value"` line per changed setting in byte order of the names,
// then `map "name"` when a map is chosen; UTF-8, LF only, no byte order
// mark. The file holds secrets (a ranked key), so it is owner-only (0600),
// replaced whole through a temporary file, and the folders made for it are
// owner-only too. Entry points: serverapp_config_name, serverapp_cfg_path,
// serverapp_cfg_header, serverapp_cfg_text, write_serverapp_cfg,
// parse_serverapp_cfg, load_serverapp_cfg.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "varlo-launcher/server_app/server_settings.hpp"

namespace varlo {

inline constexpr std::string_view serverapp_config_name = "serverapp";

inline constexpr std::string_view serverapp_cfg_header =
    "// the server app's settings (the launcher's \"launch server\"): it writes this file and\n"
    "// starts varlo-ds with \"+exec serverapp\". only settings changed from their default are here.\n";

// <data folder>/cfg/serverapp.cfg
std::filesystem::path serverapp_cfg_path();

std::string serverapp_cfg_text(const ServerSettings& settings);

// Makes the missing folders (0700), then replaces the file. The failure is
// "can't save {}: {}" with the path and the system's text.
Status write_serverapp_cfg(const ServerSettings& settings, const std::filesystem::path& path = serverapp_cfg_path());

// Every command of exactly two words: `map` gives the map, any other first
// word, ASCII-lowered, an entry with the second word as it is (neither
// cleaned nor compared with a default). The rest is passed over.
ServerSettings parse_serverapp_cfg(std::string_view text);

// The file read back; missing or unreadable gives the empty model.
ServerSettings load_serverapp_cfg(const std::filesystem::path& path = serverapp_cfg_path());

}  // namespace varlo
