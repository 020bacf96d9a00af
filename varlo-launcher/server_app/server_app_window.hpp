#pragma once

// The launcher's --server mode: the server app in the launcher's window
// loop, titled "varlo server 0.0.4", its client area 1000 x 680 logical
// pixels. With a capture file the frame is taken by the loop's rule while
// the server's settings are still being read. However the window ends
// (closed, "quit" typed, a capture saved, a failing renderer), the
// dedicated server child is closed first. Entry points: run_server_app,
// server_app_window_title.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace varlo {

inline constexpr std::uint32_t server_app_width = 1000;
inline constexpr std::uint32_t server_app_height = 680;

std::string server_app_window_title();

// The failure is the window's or the renderer's text.
Status run_server_app(const std::filesystem::path& launcher_folder,
                      const std::optional<std::filesystem::path>& capture);

}  // namespace varlo
