#include "varlo/handover/version_handover.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "varlo/demo/demo_reader.hpp"

namespace varlo {

namespace {

// A version text that names one folder inside `versions` and nothing else.
bool names_one_folder(std::string_view version) {
    if (version.empty() || version == "." || version == "..") return false;
    if (version.find("..") != std::string_view::npos) return false;
    return version.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> find_version_client(std::string_view version,
                                                         const std::filesystem::path& running_program) {
    const std::filesystem::path versions = running_program.parent_path().parent_path();
    if (versions.filename() != versions_folder_name) return std::nullopt;
    if (!names_one_folder(version)) return std::nullopt;
    std::filesystem::path candidate = versions / std::string(version) / std::string(version_client_file);
    std::error_code error;
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    // Compared as files, not as texts: another spelling or a link to this
    // version's folder must not hand the demo to this very program.
    const bool itself = std::filesystem::equivalent(candidate, running_program, error);
    if (error || itself) return std::nullopt;
    return candidate;
}

std::vector<std::string> version_client_arguments(std::string_view demo_name, const HandoverRect& rect, bool replays) {
    std::vector<std::string> arguments{"--menu",
                                       std::to_string(rect.x),
                                       std::to_string(rect.y),
                                       std::to_string(rect.width),
                                       std::to_string(rect.height),
                                       "--handed-over"};
    if (replays) arguments.emplace_back("+replays");
    arguments.emplace_back("+demo");
    arguments.emplace_back(demo_name);
    return arguments;
}

Result<ChildProcess> start_version_client(const std::filesystem::path& client, std::string_view demo_name,
                                          const HandoverRect& rect, bool replays) {
    const std::vector<std::string> arguments = version_client_arguments(demo_name, rect, replays);
    return ChildProcess::start(client, arguments, client.parent_path());
}

HandoverRect handover_rect(const std::optional<HandoverRect>& stored_menu_rect, bool menu_showing,
                           const HandoverRect& window_rect) {
    if (stored_menu_rect && !menu_showing) return *stored_menu_rect;
    return window_rect;
}

std::optional<DemoHandover> hand_over_demo(std::string_view name, const HandoverContext& context) {
    if (context.handed_over || context.watching) return std::nullopt;
    const std::optional<std::string> version = demo_file_info(name);
    if (!version || *version == context.build_version) return std::nullopt;
    const std::optional<std::filesystem::path> client = find_version_client(*version, context.running_program);
    if (!client) return std::nullopt;
    Result<ChildProcess> started = start_version_client(*client, name, context.rect, context.replays);
    if (!started)
        return DemoHandover{std::nullopt, fmt::format("can't start version {}: {}", *version, started.error())};
    return DemoHandover{std::move(*started), fmt::format("opening {} in version {}...", name, *version)};
}

}  // namespace varlo
