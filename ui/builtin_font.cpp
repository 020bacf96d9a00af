#include "ui/builtin_font.hpp"

#include <system_error>

#include "platform/file_io.hpp"
#include "ui/embedded_font_files.hpp"

namespace varlo::ui {

std::span<const unsigned char> builtin_font_bytes() { return embedded::plex_mono_regular_file(); }

std::string_view builtin_font_licence_text() {
    const std::span<const unsigned char> bytes = embedded::plex_mono_licence_file();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};  // the text's own bytes
}

Status write_font_licence_if_missing(const std::filesystem::path& fonts_folder) {
    const std::filesystem::path path = fonts_folder / font_licence_file_name;
    std::error_code error;
    // A link, even a dangling one, counts as present: the player put it there.
    if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) {
        if (error) return failure(error.message());
        return {};
    }
    std::filesystem::create_directories(fonts_folder, error);
    if (error) return failure(error.message());
    return replace_file_contents(path, builtin_font_licence_text());
}

}  // namespace varlo::ui
