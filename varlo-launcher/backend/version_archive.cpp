#include "varlo-launcher/backend/version_archive.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/cp437.hpp"
#include "common/log_text.hpp"
#include "common/text.hpp"

namespace varlo {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The stored name as text: UTF-8 when it is, else the zip format's own code
// page; made safe to show in a line.
std::string name_text(std::string_view stored) {
    return log_safe_text(is_valid_utf8(stored) ? std::string(stored) : cp437_to_utf8(stored));
}

bool leaves_the_folder(std::string_view name) {
    if (name.empty()) return false;
    if (name.find('\0') != std::string_view::npos) return true;
    if (is_separator(name.front())) return true;
    // "C:" and the like: a drive on the system the archive may come from.
    const bool letter = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    if (name.size() >= 2 && letter && name[1] == ':') return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The last part of the name, after its last separator.
std::string_view last_part(std::string_view name) {
    const std::size_t separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

std::string leaves_text(std::string_view stored) {
    return fmt::format("not a version zip: {} leaves the version folder", name_text(stored));
}

}  // namespace

Status unpack_version_archive(ZipArchive& archive, VersionStaging& staging, std::string_view version) {
    const uint64_t count = archive.entry_count();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::min<uint64_t>(count, 65536)));
    for (uint64_t index = 0; index < count; ++index) {
        std::string stored = archive.stored_name(index).value_or(std::string());
        if (leaves_the_folder(stored)) return failure(leaves_text(stored));
        names.push_back(std::move(stored));
    }

    bool has_client = false;
    for (uint64_t index = 0; index < count; ++index) {
        const std::string& stored = names[static_cast<std::size_t>(index)];
        if (stored.empty() || is_separator(stored.back())) continue;  // a folder
        const std::string_view file_name = last_part(stored);
        if (std::ranges::find(version_file_names, file_name) == version_file_names.end()) continue;
        const std::optional<ZipArchive::EntryFacts> facts = archive.entry_facts(index);
        if (!facts) return failure(fmt::format("no entry {}", index));
        // Written as a file, a link's target would be a program; followed,
        // it could reach anywhere.
        if (facts->link) return failure(leaves_text(stored));
        if (facts->size > largest_version_file)
            return failure(
                fmt::format("not a version zip: {} is larger than {} bytes", name_text(stored), largest_version_file));
        Status written = staging.add_pieces(file_name, [&](const VersionStaging::PieceWriter& write) {
            return archive.read_entry_pieces(index, write);
        });
        if (!written) return written;
        if (file_name == launcher_names::client) has_client = true;
    }
    if (!has_client) return failure(fmt::format("{} has no {}", version, launcher_names::client));
    return {};
}

}  // namespace varlo
