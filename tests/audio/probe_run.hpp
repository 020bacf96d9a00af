#pragma once

// Runs the sound probe as its own process with the given environment
// settings, and measures raw float files with sox.

#include <cmath>
#include <cstdio>
#include <sys/wait.h>
#include <filesystem>
#include <string>
#include <vector>

namespace varlo::testing {

struct ProbeRun {
    int exit_code = -1;
    std::string output;  // standard output and error together
};

inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

inline std::string run_command(const std::string& command, int* exit_code = nullptr) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    if (exit_code != nullptr) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// `environment` holds NAME=VALUE texts; SDL_AUDIODRIVER is always among them.
inline ProbeRun run_probe(const std::vector<std::string>& environment, const std::vector<std::string>& arguments) {
    std::string command = "env";
    for (const std::string& setting : environment) command += " " + shell_quoted(setting);
    command += " " + shell_quoted(SOUND_PROBE_PROGRAM);
    for (const std::string& argument : arguments) command += " " + shell_quoted(argument);
    command += " 2>&1";
    ProbeRun run;
    run.output = run_command(command, &run.exit_code);
    return run;
}

// One figure of sox's "stat" ("RMS     amplitude", "Rough   frequency") for
// the first channel of a raw 48 kHz float file, with leading and trailing
// silence cut off; NaN when sox gives none.
inline double sox_stat(const std::filesystem::path& raw, int channels, const std::string& figure) {
    const std::string command = "sox -t raw -r 48000 -e floating-point -b 32 -c " + std::to_string(channels) + " " +
                                shell_quoted(raw.string()) +
                                " -n remix 1 silence 1 1 0.0001 reverse silence 1 1 0.0001 reverse stat 2>&1";
    const std::string output = run_command(command);
    const std::size_t at = output.find(figure);
    if (at == std::string::npos) return std::nan("");
    const std::size_t colon = output.find(':', at);
    return std::stod(output.substr(colon + 1));
}

}  // namespace varlo::testing
