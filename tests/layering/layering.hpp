#pragma once

// Reads the module table (module_dependencies.txt) and the #include lines of
// a source tree, and lists every include that crosses the layers the wrong
// way or reaches the operating system from a portable file.
// Entry points: read_module_table, find_layering_violations.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace varlo::testing {

struct ModuleTable {
    std::map<std::string, std::set<std::string>> builds_on;  // module -> what it names directly
    std::vector<std::string> system_header_places;            // path prefixes allowed OS headers
};

// The table's text, as module_dependencies.txt holds it. Throws on a line it
// cannot read, naming the line.
ModuleTable read_module_table(std::string_view text);

// "file:line: includes X, which module M may not reach" for every offending
// include under `root`, in path order. Only the module folders are read;
// tests, tools, benchmarks and fuzz targets may include anything.
std::vector<std::string> find_layering_violations(const std::filesystem::path& root, const ModuleTable& table);

}  // namespace varlo::testing
