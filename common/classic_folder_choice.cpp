#include "common/classic_folder_choice.hpp"

#include <system_error>

#include <fmt/format.h>
#include <fmt/std.h>

#include "common/classic_folder.hpp"
#include "common/data_folder.hpp"
#include "common/text.hpp"
#include "platform/file_io.hpp"

namespace varlo {
namespace {

namespace fs = std::filesystem;

std::string_view without_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

}  // namespace

ClassicFolderChoice set_classic_folder(std::string_view argument) {
    const fs::path folder = data_folder();
    const fs::path file = folder / "qlpath.txt";
    const std::string_view wanted = without_quotes(trim_white_space(argument));
    if (wanted.empty()) {
        std::error_code ignored;
        fs::remove(file, ignored);
        return ClassicFolderForgotten{};
    }
    std::optional<fs::path> install = classic_install_folder(fs::path(std::string(wanted)));
    if (!install) return ClassicFolderMessage{fmt::format("no Quake Live (baseq3 folder) in {}", wanted)};
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    if (Status saved = replace_file_contents(file, install->native()); !saved) {
        return ClassicFolderMessage{fmt::format("can't save it: {}", saved.error())};
    }
    return ClassicFolderStored{std::move(*install)};
}

std::vector<std::string> qlpath_command(std::string_view argument) {
    if (argument.empty()) {
        std::optional<fs::path> current = find_classic_folder();
        if (!current) {
            return {fmt::format("quake live not found (looked in {}). set it: qlpath <folder>",
                                default_classic_folder().native())};
        }
        return {fmt::format("quake live: {}", current->native())};
    }
    if (argument == "auto" || argument == "default") {
        set_classic_folder("");
        return {"quake live: looking for it ourselves again (restart varlo)"};
    }
    // A text of nothing but blanks and quotes changes nothing.
    if (without_quotes(trim_white_space(argument)).empty()) return {};
    ClassicFolderChoice choice = set_classic_folder(argument);
    if (auto* message = std::get_if<ClassicFolderMessage>(&choice)) return {message->text};
    if (auto* stored = std::get_if<ClassicFolderStored>(&choice)) {
        return {fmt::format("quake live: {} (restart varlo to use it)", stored->folder.native())};
    }
    return {};
}

}  // namespace varlo
