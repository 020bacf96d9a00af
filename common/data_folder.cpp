#include "common/data_folder.hpp"

#include <cstdlib>

namespace varlo {

std::filesystem::path data_folder() {
    // An empty LOCALAPPDATA still wins over HOME: the variable being set is
    // what counts, and an empty value leaves the folder relative.
    for (const char* variable : {"LOCALAPPDATA", "HOME"}) {
        if (const char* value = std::getenv(variable)) return std::filesystem::path(value) / ".varlo";
    }
    return ".varlo";
}

}  // namespace varlo
