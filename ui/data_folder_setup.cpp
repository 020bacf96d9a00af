/*
 * Brings a data folder to its standard layout from two fixed tables, one of sub-folders and one of
 * built-in files. The folder comes first and is restricted before anything is put in it, then the
 * sub-folders, then the files that go into them. No step stops the next, so a run that half failed
 * can be repeated and fills in what is absent.
 */
#include "ui/data_folder_setup.hpp"

#include <system_error>

#include "platform/file_io.hpp"
#include "platform/folder_moves.hpp"
#include "ui/builtin_font.hpp"

namespace varlo {

namespace {

// 64 x 64 RGBA, every pixel black at alpha 200, not interlaced: the square
// shadow a player can pick with cg_shadowimage.
constexpr std::string_view square_shadow_png{
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x40\x00\x00\x00\x40"
    "\x08\x06\x00\x00\x00\xaa\x69\x71\xde\x00\x00\x00\xa9\x49\x44\x41\x54\x78\x9c\xe5\xce\x21\x01\x00"
    "\x00\x0c\x04\xa1\xeb\x9f\xec\x63\x2d\x06\x62\x02\x4f\xd5\x9e\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40"
    "\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e"
    "\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d"
    "\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40"
    "\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e"
    "\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d"
    "\x07\x34\x1e\xd0\x78\x40\xe3\x01\x8d\x07\x34\x1e\xa0\x0e\x07\xfb\x80\xb5\x5a\x99\x98\xc4\x00\x00"
    "\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    226};

// A nested entry brings its parent along: "models/players" also makes "models".
constexpr std::array<std::string_view, 10> sub_folders{
    "cfg", "crosshairs", "shadows", "textures", "demos", "captures", "models/players", "models/weapons2", "sound", "fonts"};

}  // namespace

std::span<const std::string_view> data_sub_folders() { return sub_folders; }

// The returned span stays valid until the program ends, since the table is a function-local
// static. The licence path must end in ui::font_licence_file_name, or
// write_font_licence_if_missing would look for a different file.
std::span<const BuiltinFile> builtin_files() {
    // The licence is embedded at build time, so the table is made at first use.
    static const std::array<BuiltinFile, 2> files{{
        {"shadows/square.png", square_shadow_png},
        {"fonts/ibm-plex-mono-license.txt", ui::builtin_font_licence_text()},
    }};
    return files;
}

void prepare_data_folder(const std::filesystem::path& data_folder) {
    // Passed so that the filesystem calls report errors here instead of throwing; it is not read
    // afterwards.
    std::error_code ignored;
    std::filesystem::create_directories(data_folder, ignored);
    (void)restrict_folder_to_owner(data_folder);
    for (std::string_view folder : sub_folders) {
        std::filesystem::create_directories(data_folder / folder, ignored);
    }
    for (const BuiltinFile& file : builtin_files()) {
        const std::filesystem::path path = data_folder / file.path;
        // The link itself is examined, not its target, so a dangling link counts as present and is
        // kept. Any error, not just an absent file, leads to the write below.
        std::error_code missing;
        (void)std::filesystem::symlink_status(path, missing);
        if (!missing) continue;
        (void)replace_file_contents(path, file.bytes);
    }
}

}  // namespace varlo
