/*
 * Turns a text table of modules into sets of names, then checks include lines, and the table
 * itself, against them. The ModuleTable made by read_module_table is passed to both find
 * functions, which only read it. For each source file, find_layering_violations looks up the
 * owning module, gathers what that module may reach, and tests quoted includes against that set
 * and angled ones against fixed lists of system headers. find_module_cycles reads no files: it
 * walks the table from each module and groups the modules that reach each other.
 */
#include "tests/layering/layering.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace varlo::testing {
namespace {

// Splits on any whitespace, so tabs, repeated blanks and a trailing carriage return never end up
// in a word. Blank text gives an empty list.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// "render/gpu" covers render/gpu.cpp, render/gpu_timer.hpp and render/gpu/...,
// never render/gpuish.cpp.
bool starts_path(std::string_view prefix, std::string_view path) {
    if (!path.starts_with(prefix)) return false;
    // An exact match must return here, because the next step reads the character just after the
    // prefix. For "render/gpuish.cpp" that character is 'i', so the path is refused.
    if (path.size() == prefix.size()) return true;
    const char next = path[prefix.size()];
    return next == '/' || next == '.' || next == '_';
}

// A folder prefix matches only whole folder names ("platform" is not "platforms").
bool under_folder(std::string_view folder, std::string_view path) {
    // The size test comes before the index, so a path equal to the folder name is refused and
    // nothing past its end is read.
    return path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/';
}

// The module a path belongs to: the longest listed module folder above it.
std::string module_of(const ModuleTable& table, std::string_view path) {
    std::string best;
    for (const auto& [module, _] : table.builds_on) {
        // Module folders may nest, so the longest match wins: with both "server" and "server/sim"
        // listed, server/sim/game.cpp belongs to "server/sim". No match leaves the result empty,
        // which may_include relies on.
        if (under_folder(module, path) && module.size() > best.size()) best = module;
    }
    return best;
}

// Everything `module` may include: itself, then what it builds on, closed
// over what those build on.
std::set<std::string> reachable_from(const ModuleTable& table, const std::string& module) {
    // This set is both the result and the record of visited names. A name is queued only when
    // first inserted, so the walk ends even if the table has a cycle.
    std::set<std::string> seen{module};
    std::vector<std::string> todo{module};
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        const auto entry = table.builds_on.find(next);
        // A name without its own line in the table, such as a folder inside a module, stays in the
        // result but leads no further.
        if (entry == table.builds_on.end()) continue;
        for (const std::string& dependency : entry->second) {
            if (seen.insert(dependency).second) todo.push_back(dependency);
        }
    }
    return seen;
}

bool may_include(const ModuleTable& table, const std::set<std::string>& reachable, std::string_view included) {
    const std::string target = module_of(table, included);
    if (target.empty()) return false;  // not a module file: tests, tools and the like are off limits
    for (const std::string& allowed : reachable) {
        // A whole module, or the named part of one.
        if (allowed == target || under_folder(allowed, included)) return true;
    }
    return false;
}

// Headers of the operating system, the window system and the graphics API;
// the C++ standard library's own headers (<cstdio>, <csignal>, <ctime>) are
// portable and not listed.
bool is_system_header(std::string_view name) {
    static const std::vector<std::string_view> exact = {
        "unistd.h", "fcntl.h",  "pthread.h", "signal.h", "time.h",    "dirent.h", "poll.h",  "dlfcn.h",
        "spawn.h",  "netdb.h",  "termios.h", "errno.h",  "windows.h", "sched.h",  "ifaddrs.h"};
    // Matched as plain prefixes. "GLES" has no slash, so it covers numbered folders such as GLES2/
    // and GLES3/.
    static const std::vector<std::string_view> folders = {"sys/",    "arpa/", "netinet/", "linux/", "SDL2/",
                                                          "GL/",     "EGL/",  "GLES",     "X11/",   "epoxy/"};
    if (std::find(exact.begin(), exact.end(), name) != exact.end()) return true;
    if (name.starts_with("SDL")) return true;
    return std::any_of(folders.begin(), folders.end(), [&](std::string_view folder) { return name.starts_with(folder); });
}

bool may_include_system_headers(const ModuleTable& table, std::string_view path) {
    // Places are matched with starts_path, not under_folder, so the table can open a single source
    // file and its header without opening the whole folder.
    return std::any_of(table.system_header_places.begin(), table.system_header_places.end(),
                       [&](const std::string& place) { return starts_path(place, path); });
}

}  // namespace

ModuleTable read_module_table(std::string_view text) {
    ModuleTable table;
    std::istringstream in{std::string(text)};
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before any line is skipped, so the number in an error matches the line in the
        // text, comments and blanks included.
        ++number;
        // Cut before the search for ':', so a colon inside a comment is never taken as the
        // separator.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        if (words_of(line).empty()) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("module table line " + std::to_string(number) + ": no ':'");
        const std::vector<std::string> name = words_of(line.substr(0, colon));
        if (name.size() != 1) throw std::runtime_error("module table line " + std::to_string(number) + ": one name before ':'");
        const std::vector<std::string> rest = words_of(line.substr(colon + 1));
        // A reserved name: its words are path prefixes, not dependencies, and it never becomes a
        // module. Repeated lines add to the list.
        if (name[0] == "system-headers") {
            table.system_header_places.insert(table.system_header_places.end(), rest.begin(), rest.end());
        } else {
            // Indexing creates the entry even when nothing follows the colon. That matters because
            // only the keys of this map count as modules. A second line for the same module merges
            // into the first.
            table.builds_on[name[0]].insert(rest.begin(), rest.end());
        }
    }
    return table;
}

std::vector<std::string> find_layering_violations(const std::filesystem::path& root, const ModuleTable& table) {
    // Captures the opening mark and the name, allowing blanks around the '#'. The mark decides
    // below which of the two rules applies.
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<std::filesystem::path> files;
    for (const auto& [module, _] : table.builds_on) {
        const std::filesystem::path folder = root / module;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".hpp" || extension == ".cpp" || extension == ".h")) {
                files.push_back(entry.path());
            }
        }
    }
    // A file in a nested module is collected once for each listed folder above it. Sorting puts
    // the copies side by side for unique to drop, and fixes the order of the report.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());

    std::vector<std::string> violations;
    for (const std::filesystem::path& file : files) {
        // Made relative to the root with forward slashes, since table names and include names are
        // compared in that form.
        const std::string path = file.lexically_relative(root).generic_string();
        const std::string module = module_of(table, path);
        const std::set<std::string> reachable = reachable_from(table, module);
        std::ifstream in(file);
        int number = 0;
        for (std::string line; std::getline(in, line);) {
            ++number;
            std::smatch match;
            if (!std::regex_search(line, match, include_line)) continue;
            const std::string included = match[2];
            const std::string where = path + ":" + std::to_string(number) + ": ";
            // Quoted names are looked up as paths from the root, so one that lies in no listed
            // module folder is reported as well.
            if (match[1] == "\"") {
                if (!may_include(table, reachable, included)) {
                    violations.push_back(where + "includes " + included + ", which module " + module + " may not reach");
                }
            } else if (is_system_header(included) && !may_include_system_headers(table, path)) {
                violations.push_back(where + "includes the system header <" + included + "> outside the platform layer");
            }
        }
    }
    return violations;
}

std::vector<std::string> find_module_cycles(const ModuleTable& table, const std::set<std::string>& left_out) {
    // Two modules share a cycle when each reaches the other.
    std::map<std::string, std::set<std::string>> reaches;
    for (const auto& [module, _] : table.builds_on) {
        if (left_out.contains(module)) continue;
        // Unlike reachable_from, the set does not start with the module itself. The module appears
        // in it only if some path leads back, which is what marks a cycle.
        std::set<std::string>& reached = reaches[module];
        std::vector<std::string> todo{module};
        while (!todo.empty()) {
            const std::string next = todo.back();
            todo.pop_back();
            const auto entry = table.builds_on.find(next);
            if (entry == table.builds_on.end()) continue;
            for (const std::string& dependency : entry->second) {
                if (!left_out.contains(dependency) && reached.insert(dependency).second) todo.push_back(dependency);
            }
        }
    }
    std::vector<std::string> cycles;
    std::set<std::string> placed;
    for (const auto& [module, reached] : reaches) {
        // Skips modules already put in an earlier group, and those that never get back to
        // themselves.
        if (placed.contains(module) || !reached.contains(module)) continue;
        std::string group;
        for (const std::string& other : reached) {
            const auto back = reaches.find(other);
            // Being reached is not enough, the other module must also reach back. With "a: b", "b:
            // a c" and "c:", a reaches c but c does not reach a, so the group is "a, b". Names
            // without their own table line have no entry here.
            if (back == reaches.end() || !back->second.contains(module)) continue;
            placed.insert(other);
            group += (group.empty() ? "" : ", ") + other;
        }
        cycles.push_back(group);
    }
    return cycles;
}

}  // namespace varlo::testing
