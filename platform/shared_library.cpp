#include "platform/shared_library.hpp"

#include <dlfcn.h>

#include <system_error>

namespace varlo {
namespace {

void* open_library(const std::string& path) {
    // RTLD_LOCAL keeps its symbols out of the way of later libraries; NOW
    // finds a library with missing pieces here rather than at a first call.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* LoadedLibrary::find(const char* name) const { return dlsym(handle_, name); }

std::optional<LoadedLibrary> load_library(std::string_view file_name, std::span<const std::filesystem::path> folders) {
    for (const std::filesystem::path& folder : folders) {
        // A path with a '/' is opened as it is; the search path is never used for it.
        std::string path = (folder / file_name).string();
        if (path.find('/') == std::string::npos) path = "./" + path;
        if (void* handle = open_library(path)) return LoadedLibrary(handle, path);
    }
    std::string bare(file_name);
    if (void* handle = open_library(bare)) return LoadedLibrary(handle, bare);
    return std::nullopt;
}

Result<std::filesystem::path> executable_folder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return failure(error.message());
    return program.parent_path();
}

}  // namespace varlo
