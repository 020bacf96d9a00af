/*
 * Finds the launcher folder from the running program's path, hands launcher_main the arguments and
 * the two window functions, and ends the process with its result.
 */
#include <string>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/process_end.hpp"
#include "varlo-launcher/launcher_main.hpp"
#include "varlo-launcher/server_app/server_app_window.hpp"
#include "varlo-launcher/window/launcher_window.hpp"

int main(int argc, char** argv) {
    // Skips the program's name; with argc 0 the range is empty instead of starting past its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const varlo::Result<std::filesystem::path> program = varlo::running_program_path();
    const std::filesystem::path launcher_folder =
        program ? varlo::launcher_folder_of(*program) : std::filesystem::path();
    const varlo::LauncherWindows windows{
        .launcher_window = &varlo::run_launcher_window,
        .server_app = &varlo::run_server_app,
    };
    // Worker threads may still run at the end: no static destructor runs.
    varlo::end_process(varlo::launcher_main(arguments, launcher_folder, windows));
}
