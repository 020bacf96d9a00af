/*
 * Checks everything that can be checked before touching the disk, then writes the picture and
 * after it the stats text. Each failure returns at once with a message for capture_report, and
 * those from the disk steps name the path concerned.
 */
#include "varlo/capture/capture_files.hpp"

#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "render/png_file.hpp"

namespace varlo {

bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length of 3 keeps the NUL in the searched set; built from the bare literal, the
    // view would end before it.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Result<std::filesystem::path> write_capture(const std::filesystem::path& data_folder, std::string_view name,
                                            const Result<CapturedFrame>& frame, std::string_view stats_text) {
    if (!is_plain_file_name(name)) return failure(fmt::format("{} isn't a plain file name", name));
    if (!frame) return failure(frame.error());
    // A frame whose size and pixel count don't pass is turned away here, before the folder is made
    // or an earlier capture replaced.
    if (Status usable = check_capture_size(frame->width, frame->height, frame->rgba.size()); !usable)
        return failure(usable.error());

    const std::filesystem::path folder = data_folder / "captures";
    std::error_code made;
    // A folder that already exists is no error. The error_code form hands a failure back as a
    // value, so it can be returned like the others.
    std::filesystem::create_directories(folder, made);
    if (made) return failure(fmt::format("{}: {}", folder.string(), made.message()));

    std::filesystem::path png = folder / fmt::format("{}.png", name);
    if (Status written = save_capture_png(png, frame->width, frame->height, frame->rgba); !written)
        return failure(fmt::format("{}: {}", png.string(), written.error()));

    const std::filesystem::path txt = folder / fmt::format("{}.txt", name);
    if (Status written = replace_file_contents(txt, stats_text); !written) {
        return failure(fmt::format("{}: {}", txt.string(), written.error()));
    }
    return png;
}

std::string capture_report(const Result<std::filesystem::path>& saved) {
    if (!saved) return fmt::format("capture failed: {}", saved.error());
    return fmt::format("capture saved: {}", saved->string());
}

}  // namespace varlo
