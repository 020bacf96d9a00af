#pragma once

// Saving a capture: the frame's picture as "<name>.png" (8-bit RGBA, alpha
// 255 everywhere) and its stats text as "<name>.txt" in the data folder's
// captures folder, replacing earlier files of that name. The name must be a
// plain file name, so a capture never writes outside that folder.
// Entry points: is_plain_file_name, write_capture, capture_report.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "render/images.hpp"

namespace varlo {

// Not empty, not "." or "..", and without '/', '\\' or NUL.
bool is_plain_file_name(std::string_view name);

// Writes both files and gives the PNG's full path, or the error that stopped
// it (the frame's own failure included). Files written before a failure stay:
// a stats file that cannot be written leaves the PNG.
Result<std::filesystem::path> write_capture(const std::filesystem::path& data_folder, std::string_view name,
                                            const Result<CapturedFrame>& frame, std::string_view stats_text);

// The console line: "capture saved: <png path>" or "capture failed: <error>".
std::string capture_report(const Result<std::filesystem::path>& saved);

}  // namespace varlo
