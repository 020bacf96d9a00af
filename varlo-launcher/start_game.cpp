/*
 * Starts programs from the launcher folder in two ways: start_game hands the running child back to
 * its caller, while restart_updated_launcher starts a replacement and ends the current process.
 * Both fill a ChildStart and add one variable to the environment. start_game settles the version,
 * its folder and the client file in that order and returns the first failure as text; the restart
 * has nobody to return to, so its failure is fatal.
 */
#include "varlo-launcher/start_game.hpp"

#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/process_end.hpp"
#include "varlo-launcher/fatal_error.hpp"
#include "varlo-launcher/launch_arguments.hpp"
#include "varlo-launcher/versions/installed_versions.hpp"
#include "varlo-launcher/versions/launcher_folder_names.hpp"

namespace varlo {

namespace {

// --menu, the rectangle's four numbers when given, then the options.
std::vector<std::string> client_arguments(std::string_view launch_options, std::optional<WindowRect> rect) {
    // A rectangle at 10, 20 of size 800 by 600 gives --menu 10 20 800 600 and then the options;
    // without one the options follow --menu directly.
    std::vector<std::string> arguments{"--menu"};
    if (rect) {
        for (std::int32_t value : {rect->x, rect->y, rect->width, rect->height})
            arguments.push_back(fmt::format("{}", value));
    }
    for (std::string& argument : split_launch_options(launch_options)) arguments.push_back(std::move(argument));
    return arguments;
}

}  // namespace

Result<StartedClient> start_game(const std::filesystem::path& launcher_folder, const PanelSettings& settings,
                                 LaunchTarget target, std::optional<WindowRect> rect) {
    // Read from disk at each start, so versions added or deleted since the last one count.
    const std::vector<std::string> installed = installed_versions(launcher_folder);
    const std::optional<std::string> version = find_picked_version(settings, installed);
    if (!version) return failure("no version of varlo is installed");
    const std::filesystem::path folder = version_folder(launcher_folder, *version);
    const std::filesystem::path client = folder / launcher_names::client;
    // The client is looked up again because it can vanish after the listing. With the error_code,
    // a failed lookup ends in the message below and not in an exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::status(client, error)))
        return failure(fmt::format("version {} isn't installed", *version));
    ChildStart start;
    start.program = client;
    start.arguments = client_arguments(launch_options(settings, target), rect);
    // A named local, because the span passed on the next line points at it.
    const EnvironmentChange started_by_launcher{"VARLO_LAUNCHER", "1"};
    start.environment = environment_with(std::span(&started_by_launcher, 1));
    start.working_folder = folder;
    // Neither Ctrl-C nor the hang-up of the terminal that started the
    // launcher may end the game.
    start.group = ChildGroup::own_session;
    Result<ChildProcess> process = ChildProcess::start(start);
    if (!process) return failure(fmt::format("can't start {}: {}", client.string(), process.error()));
    return StartedClient{std::move(*process)};
}

void restart_updated_launcher(const std::filesystem::path& launcher_folder, std::span<const std::string> arguments,
                              std::string_view version) {
    ChildStart start;
    start.program = launcher_folder / launcher_names::launcher;
    start.arguments.assign(arguments.begin(), arguments.end());
    const EnvironmentChange updated{"VARLO_LAUNCHER_UPDATED", std::string(version)};
    start.environment = environment_with(std::span(&updated, 1));
    Result<ChildProcess> process = ChildProcess::start(start);
    if (!process)
        fatal_error(fmt::format("the launcher was updated to {}, but can't start: {}", version, process.error()));
    // The replacement is already running, so whoever waits on this process sees success while the
    // launcher carries on in another one.
    end_process(0);
}

}  // namespace varlo
