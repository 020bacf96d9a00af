#pragma once

// Stand-ins for the programs the launcher starts: a shell script that
// writes what it was started with (its arguments, two environment
// variables, its working folder, whether it leads a session of its own)
// to a report file, whole, by a rename.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/file_io.hpp"
#include "tests/e2e/wait_until.hpp"
#include "tests/support/temp_folder.hpp"

namespace varlo::testing {

struct StubReport {
    std::vector<std::string> arguments;
    std::string launcher;          // VARLO_LAUNCHER, or "unset"
    std::string launcher_updated;  // VARLO_LAUNCHER_UPDATED, or "unset"
    std::string working_folder;
    bool own_session = false;
};

// The script's text; `report` is the file it writes.
inline std::string stub_program_script(const std::filesystem::path& report) {
    return fmt::format(
        "#!/bin/sh\n"
        "{{ for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
        "  printf 'launcher=%s\\n' \"${{VARLO_LAUNCHER-unset}}\"\n"
        "  printf 'updated=%s\\n' \"${{VARLO_LAUNCHER_UPDATED-unset}}\"\n"
        "  printf 'cwd=%s\\n' \"$(pwd)\"\n"
        "  printf 'sid=%s pid=%s\\n' \"$(ps -o sid= -p $$ | tr -d ' ')\" \"$$\"\n"
        "}} > '{0}.part' && mv '{0}.part' '{0}'\n",
        report.string());
}

inline void write_stub_program(const std::filesystem::path& path, const std::filesystem::path& report) {
    write_file(path, stub_program_script(report));
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// Waits for the report and reads it; none when it never came.
inline std::optional<StubReport> wait_for_report(const std::filesystem::path& report) {
    if (!test::wait_until([&] { return std::filesystem::exists(report); })) return std::nullopt;
    const std::string text = read_whole_file(report).value_or("");
    StubReport result;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("arg=")) result.arguments.push_back(line.substr(4));
        if (line.starts_with("launcher=")) result.launcher = line.substr(9);
        if (line.starts_with("updated=")) result.launcher_updated = line.substr(8);
        if (line.starts_with("cwd=")) result.working_folder = line.substr(4);
        if (line.starts_with("sid=")) {
            const std::size_t space = line.find(' ');
            result.own_session = line.substr(4, space - 4) == line.substr(space + 5);
        }
    }
    return result;
}

}  // namespace varlo::testing
