#pragma once

// Reads the module table (module_dependencies.txt) and the #include lines of
// a source tree, and lists every include that crosses the layers the wrong
// way or reaches the operating system from a portable file; and the
// modules of the table that build on each other round a cycle.
// Entry points: read_module_table, find_layering_violations,
// find_module_cycles.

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

// Every group of modules that build on each other round a cycle, as their
// names in order joined by ", " (a module naming itself is a group of one);
// groups in order of their first name. The modules in `left_out` and what
// only they name are taken out of the table first.
std::vector<std::string> find_module_cycles(const ModuleTable& table, const std::set<std::string>& left_out = {});

}  // namespace varlo::testing
