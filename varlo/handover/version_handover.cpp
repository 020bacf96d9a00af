/*
 * Decides whether a demo belongs in another installed version and, if so, starts that client.
 * hand_over_demo runs the steps in order: refusals from the context and the name, the version from
 * the demo, the search for its client, then the start. Having no result at any step before the
 * start means the demo is opened here, while a failed start still returns a result that carries
 * the error line. The version text comes out of the demo, so find_version_client checks its form
 * before it becomes part of a path.
 */
#include "varlo/handover/version_handover.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "varlo/demo/demo_reader.hpp"

namespace varlo {

namespace {

// An empty text fails, which is what makes version_form refuse "1..2", ".1" and "1.".
bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A version text as builds are named: dot-separated groups of digits, then
// optionally "-p" and digits. Nothing else can name a folder elsewhere.
bool version_form(std::string_view version) {
    // For "1.2-p3" the "3" is checked here and "1.2" goes on to the loop. A second "-p" would land
    // in the part after the first and fail the digit test.
    if (const std::size_t patch = version.find("-p"); patch != std::string_view::npos) {
        if (!all_digits(version.substr(patch + 2))) return false;
        version = version.substr(0, patch);
    }
    for (;;) {
        const std::size_t dot = version.find('.');
        if (!all_digits(version.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        version.remove_prefix(dot + 1);
    }
}

}  // namespace

std::optional<std::filesystem::path> find_version_client(std::string_view version,
                                                         const std::filesystem::path& running_program) {
    // parent_path only cuts the text, so from versions/1.2/varlo two cuts give versions; a path
    // with links left in it could name some other folder here.
    const std::filesystem::path versions = running_program.parent_path().parent_path();
    if (versions.filename() != versions_folder_name) return std::nullopt;
    // This must come before the join below, because joining an absolute path would replace the
    // versions folder altogether.
    if (!version_form(version)) return std::nullopt;
    std::filesystem::path candidate = versions / std::string(version) / std::string(version_client_file);
    std::error_code error;
    // The overload with an error code returns false instead of throwing, so a file that can't be
    // examined counts as not installed.
    if (!std::filesystem::is_regular_file(candidate, error)) return std::nullopt;
    // The program's real folder must be a folder of `versions` itself, not
    // somewhere a link inside it points to.
    const std::filesystem::path real = std::filesystem::canonical(candidate, error);
    if (error) return std::nullopt;
    const std::filesystem::path real_versions = std::filesystem::canonical(versions, error);
    if (error || real.parent_path().parent_path() != real_versions) return std::nullopt;
    // Compared as files, not as texts: another spelling or a link to this
    // version's folder must not hand the demo to this very program.
    const bool itself = std::filesystem::equivalent(candidate, running_program, error);
    // When the comparison itself fails the client is refused too, since it could not be shown to
    // be another program.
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
    // While the menu shows, the window's own rectangle is the current one, so a stored one is
    // passed over.
    if (stored_menu_rect && !menu_showing) return *stored_menu_rect;
    return window_rect;
}

// A single slash is accepted, so a name with a folder in it passes, while a doubled one is
// refused.
bool name_safe_to_hand_over(std::string_view name) {
    if (name.empty() || name.starts_with('+') || name.starts_with('-')) return false;
    return name.find_first_of("\";\n\r") == std::string_view::npos && name.find("//") == std::string_view::npos;
}

std::optional<DemoHandover> hand_over_demo(std::string_view name, const HandoverContext& context) {
    // A client that was itself started by a hand-over never hands on, so two versions can't pass a
    // demo back and forth.
    if (context.handed_over || context.watching || !name_safe_to_hand_over(name)) return std::nullopt;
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
