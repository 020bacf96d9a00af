#include "tests/support/test_output.hpp"

namespace varlo::testing {

std::filesystem::path test_output_file(std::string_view name) {
    const std::filesystem::path folder = std::filesystem::path(VARLO_BUILD_FOLDER) / "test-output";
    std::filesystem::create_directories(folder);
    return folder / name;
}

}  // namespace varlo::testing
