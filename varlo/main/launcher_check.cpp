/*
 * Decides whether start-up goes on and otherwise hands over to the launcher. The launcher's path
 * is worked out from the program's path alone and is looked up on disk only afterwards. A failure
 * at any step before or during the start ends in the one printed message.
 */
#include "varlo/main/launcher_check.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/child_process.hpp"

namespace varlo {

std::optional<std::filesystem::path> launcher_beside(const std::filesystem::path& program) {
    std::filesystem::path root = program;
    for (int level = 0; level < 3; ++level) {
        // "/v/versions/7/varlo" climbs to "/v", while a bare "varlo" becomes empty after one step
        // and gives none.
        if (!root.has_relative_path() || root.parent_path() == root) return std::nullopt;
        root = root.parent_path();
    }
    return root / "varlo-launcher";
}

namespace {

bool start_launcher() {
    Result<std::filesystem::path> program = running_program_path();
    if (!program) return false;
    std::optional<std::filesystem::path> launcher = launcher_beside(*program);
    if (!launcher) return false;
    // With the error code, symlink_status reports a failed lookup instead of throwing.
    std::error_code error;
    // A link is refused: only the launcher the installation put there runs.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(*launcher, error))) return false;
    return ChildProcess::start(*launcher, {}).has_value();
}

}  // namespace

bool run_launcher_check() {
    if (std::getenv("VARLO_LAUNCHER") != nullptr) return true;
    if (!start_launcher()) std::fputs(launcher_message, stderr);
    return false;
}

}  // namespace varlo
