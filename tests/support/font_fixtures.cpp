#include "tests/support/font_fixtures.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace varlo::testing {

bool make_ascii_only_font(const std::filesystem::path& path) {
    if (!std::filesystem::is_regular_file(dejavu_sans_mono_path)) return false;
    std::filesystem::create_directories(path.parent_path());
    const std::string command = fmt::format("pyftsubset '{}' --unicodes=U+0020-007E --output-file='{}' 2>/dev/null",
                                            dejavu_sans_mono_path, path.string());
    return std::system(command.c_str()) == 0 && std::filesystem::is_regular_file(path);
}

}  // namespace varlo::testing
