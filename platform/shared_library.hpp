#pragma once

// Libraries of other vendors loaded while the program runs, and where the
// program's own file lies. Entry points: load_library, LoadedLibrary::find,
// executable_folder.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace varlo {

// A shared library that stays loaded for the rest of the process: a library
// such as Steam's starts threads of its own, which must never find their code
// unmapped under them, so nothing here unloads it.
class LoadedLibrary {
public:
    // The address of the named function or object; null when the library
    // has none of that name.
    void* find(const char* name) const;

    // Where it was found: the path tried, or the bare name for the system's
    // search path.
    const std::string& origin() const { return origin_; }

private:
    friend std::optional<LoadedLibrary> load_library(std::string_view, std::span<const std::filesystem::path>);
    LoadedLibrary(void* handle, std::string origin) : handle_(handle), origin_(std::move(origin)) {}

    void* handle_ = nullptr;
    std::string origin_;
};

// Loads file_name from the first of the folders that has a loadable one,
// then through the system's search path; none when every try failed.
std::optional<LoadedLibrary> load_library(std::string_view file_name, std::span<const std::filesystem::path> folders);

// The folder of the running program's own file.
Result<std::filesystem::path> executable_folder();

}  // namespace varlo
