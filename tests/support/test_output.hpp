#pragma once

// Files a test writes for the developer to look at afterwards (screenshots
// and the like) go under the build folder, in test-output/, wherever the
// suite is started from: never into the source tree.
//
// Entry point: test_output_file.

#include <filesystem>
#include <string_view>

namespace varlo::testing {

// build/test-output/<name>, the folder made if missing.
std::filesystem::path test_output_file(std::string_view name);

}  // namespace varlo::testing
