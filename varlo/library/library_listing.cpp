/*
 * Turns the game's file sources, or one plain folder, into the names a library entry can be set
 * to. list_entry_files picks the route by kind: walks go through walk_folder, which offers the
 * names from folders and archives to one WalkedNames, and the sky and model helpers then cut the
 * walked paths down to bare names. Source order carries meaning up to the final sort, since the
 * first offer of a name decides its flag.
 */
#include "varlo/library/library_listing.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/text.hpp"
#include "platform/folder_entries.hpp"
#include "varlo/library/library_commands.hpp"

namespace varlo {

namespace {

// Only `text` is folded, so `lower` must already be lower case: "PNG" matches "png", but an
// accepted "PNG" would match nothing in capitals.
bool same_ascii_lower(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::ranges::equal(text, lower, [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

bool accepted_extension(std::string_view name, std::span<const std::string_view> extensions) {
    // The last dot counts, so "a.b.png" is a png. A dot in a folder part does no harm:
    // "my.dir/file" yields "dir/file", which is no accepted extension.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    return std::ranges::any_of(extensions, [&](std::string_view accepted) { return same_ascii_lower(extension, accepted); });
}

// Sorted by name in byte order, each name once: a stable sort keeps the
// names in the order they were offered, so the first source of a name
// decides its flag.
void sort_keeping_first(std::vector<LibraryFile>& files) {
    // Equal names must be adjacent for unique, which keeps the first of each run. If a folder and
    // then an archive offer "a.wav", the folder's entry stays and yours remains true.
    if (!std::ranges::is_sorted(files, {}, &LibraryFile::name)) std::ranges::stable_sort(files, {}, &LibraryFile::name);
    const auto repeated = std::ranges::unique(files, {}, &LibraryFile::name);
    files.erase(repeated.begin(), repeated.end());
}

// The names of one walk in the order the sources offer them.
class WalkedNames {
public:
    void offer(std::string name, bool yours, std::span<const std::string_view> extensions) {
        // Folder and archive walks both end here, so they share one filter.
        if (!accepted_extension(name, extensions) || !quotable_name(name)) return;
        files_.push_back(LibraryFile{std::move(name), yours});
    }

    // Callable only on an rvalue, because it moves the list out and leaves the object spent.
    std::vector<LibraryFile> sorted() && {
        sort_keeping_first(files_);
        return std::move(files_);
    }

private:
    std::vector<LibraryFile> files_;
};

// The folders under `folder` at the lower-cased relative path `prefix`, its
// parts matched in any letter case, as a walk's names are lower-cased.
std::vector<std::filesystem::path> folders_at(const std::filesystem::path& folder, std::string_view prefix) {
    // Holds every match at the current depth. For "models/players/" it goes from the folder itself
    // to its "models" folders, then to their "players" folders. Where letter case separates names,
    // "Models" and "models" are both kept; once a part has no match, the list stays empty.
    std::vector<std::filesystem::path> found{folder};
    std::size_t start = 0;
    while (start < prefix.size()) {
        std::size_t end = prefix.find('/', start);
        if (end == std::string_view::npos) end = prefix.size();
        const std::string_view part = prefix.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::vector<std::filesystem::path> next;
        for (const std::filesystem::path& parent : found) {
            for (const FolderEntry& entry : unfollowed_folder_entries(parent)) {
                if (entry.kind == FolderEntryKind::folder && ascii_lower(entry.name) == part) {
                    next.push_back(parent / entry.name);
                }
            }
        }
        found = std::move(next);
    }
    return found;
}

void walk_folder_source(const std::filesystem::path& folder, const std::string& prefix,
                        std::span<const std::string_view> extensions, WalkedNames& names) {
    struct Pending {
        std::filesystem::path folder;
        std::string relative;
    };
    // Each pending folder keeps two paths: the real one, in its stored letter case, for opening,
    // and the lower-cased one, ending in '/' below the root, for building offered names.
    std::vector<Pending> stack;
    for (std::filesystem::path& root : folders_at(folder, prefix)) stack.push_back({std::move(root), {}});
    while (!stack.empty()) {
        // Moved out before the pop, as the pushes below may reallocate the stack while the item is
        // still in use.
        Pending item = std::move(stack.back());
        stack.pop_back();
        for (FolderEntry& entry : unfollowed_folder_entries(item.folder)) {
            // For a folder this drops everything beneath it as well.
            if (!is_valid_utf8(entry.name)) continue;
            std::string relative = item.relative + ascii_lower(entry.name);
            if (entry.kind == FolderEntryKind::folder) {
                stack.push_back({item.folder / entry.name, relative + "/"});
            } else {
                names.offer(std::move(relative), true, extensions);
            }
        }
    }
}

void walk_archive_source(const ArchiveSource& archive, std::string_view prefix,
                         std::span<const std::string_view> extensions, WalkedNames& names) {
    for (const auto& [name, entry] : archive.names) {
        // The prefix is lower case and compared as is, so the archive's names must be lower case
        // too. Names ending in '/' stand for folders. With the prefix "sound/", "sound/hit.wav" is
        // offered as "hit.wav".
        if (name.size() < prefix.size() || !name.starts_with(prefix) || name.ends_with('/')) continue;
        names.offer(name.substr(prefix.size()), false, extensions);
    }
}

// Sky names: a face file whose name before its last '.' ends in "_rt".
void add_sky_names(std::vector<LibraryFile>& out, std::vector<LibraryFile> faces, std::string_view name_prefix) {
    constexpr std::string_view right_face = "_rt";
    for (LibraryFile& face : faces) {
        // "hills/day_rt.tga" is cut to "hills/day_rt" and listed as "hills/day". A file called
        // just "_rt.tga" is skipped, as no name would be left.
        const std::string_view cut = std::string_view(face.name).substr(0, face.name.rfind('.'));
        if (!cut.ends_with(right_face) || cut.size() == right_face.size()) continue;
        out.push_back({fmt::format("{}{}", name_prefix, cut.substr(0, cut.size() - right_face.size())), face.yours});
    }
}

// Names "<n>/animation.cfg" with no '/' in <n>.
void add_player_models(std::vector<LibraryFile>& out, std::vector<LibraryFile> walked) {
    constexpr std::string_view marker = "/animation.cfg";
    for (LibraryFile& file : walked) {
        // The walk brings in every cfg file, so the marker picks out the right ones:
        // "bot/animation.cfg" gives "bot", while "animation.cfg" directly under the root lacks the
        // slash and is dropped.
        if (!file.name.ends_with(marker)) continue;
        const std::string_view model = std::string_view(file.name).substr(0, file.name.size() - marker.size());
        if (model.empty() || model.find('/') != std::string_view::npos) continue;
        out.push_back({std::string(model), file.yours});
    }
}

// Names "<n>/<n>.md3".
void add_weapon_models(std::vector<LibraryFile>& out, std::vector<LibraryFile> walked) {
    constexpr std::string_view extension = ".md3";
    for (LibraryFile& file : walked) {
        const std::string_view name = file.name;
        const std::size_t slash = name.find('/');
        // Exactly one slash, and not in first place, leaves a folder and a file directly in it.
        if (slash == std::string_view::npos || slash == 0 || name.find('/', slash + 1) != std::string_view::npos) {
            continue;
        }
        const std::string_view folder = name.substr(0, slash);
        // The file must be named after its folder: "beam/beam.md3" gives "beam",
        // "beam/beam_flash.md3" gives nothing.
        if (name.substr(slash + 1) != fmt::format("{}{}", folder, extension)) continue;
        out.push_back({std::string(folder), file.yours});
    }
}

}  // namespace

std::vector<LibraryFile> walk_folder(std::span<const GameFileSource> sources, std::string_view root,
                                     std::span<const std::string_view> extensions) {
    while (root.ends_with('/')) root.remove_suffix(1);
    // Exactly one closing slash, whatever the caller wrote, so that "textures" cannot match an
    // archive's "textures2/wall.tga".
    const std::string prefix = ascii_lower(root) + "/";
    WalkedNames names;
    for (const GameFileSource& source : sources) {
        if (const auto* folder = std::get_if<FolderSource>(&source)) {
            walk_folder_source(folder->folder, prefix, extensions, names);
        } else {
            walk_archive_source(std::get<ArchiveSource>(source), prefix, extensions, names);
        }
    }
    return std::move(names).sorted();
}

std::vector<LibraryFile> list_library_folder(const std::filesystem::path& folder,
                                             std::span<const std::string_view> extensions) {
    std::vector<LibraryFile> files;
    for (FolderEntry& entry : unfollowed_folder_entries(folder)) {
        // Leaves out a sub-folder even if it is called "old.png".
        if (entry.kind != FolderEntryKind::other) continue;
        if (entry.name.ends_with('.') || !accepted_extension(entry.name, extensions)) continue;
        if (!quotable_name(entry.name)) continue;
        files.push_back({std::move(entry.name), true});
    }
    return files;
}

std::vector<LibraryFile> list_entry_files(const LibraryEntry& entry, const GameFiles& game_files,
                                          const std::filesystem::path& data_folder) {
    const std::span<const GameFileSource> sources = game_files.sources;
    std::vector<LibraryFile> files;
    switch (entry.kind) {
    case LibraryKind::surface_image:
        files = walk_folder(sources, "textures", image_extensions);
        break;
    case LibraryKind::sky_faces:
        add_sky_names(files, walk_folder(sources, "textures", image_extensions), "");
        // The folder is put back in front, so a sky from here reads "env/day" while one from
        // textures has no root in its name.
        add_sky_names(files, walk_folder(sources, "env", image_extensions), "env/");
        break;
    case LibraryKind::player_model_folder:
        add_player_models(files, walk_folder(sources, "models/players", player_model_marker_extensions));
        break;
    case LibraryKind::weapon_model_folder:
        add_weapon_models(files, walk_folder(sources, "models/weapons2", weapon_model_extensions));
        break;
    case LibraryKind::folder_image:
        files = list_library_folder(data_folder / entry.image_folder, image_extensions);
        break;
    case LibraryKind::sound_file:
        for (LibraryFile& file : walk_folder(sources, "sound", sound_extensions)) {
            // walk_folder returns names relative to its root, and sound names are listed with that
            // root: "hit.wav" becomes "sound/hit.wav".
            files.push_back({fmt::format("sound/{}", file.name), file.yours});
        }
        break;
    case LibraryKind::font_file:
        files = list_library_folder(data_folder / "fonts", font_extensions);
        break;
    }
    // Needed even after a sorted walk: cutting names can create repeats, as "day_rt.jpg" and
    // "day_rt.tga" both become "day", and plain folder listings arrive in the system's order.
    sort_keeping_first(files);
    return files;
}

}  // namespace varlo
