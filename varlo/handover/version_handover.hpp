#pragma once

// Handing a demo to another installed version of the client. Versions are
// installed side by side, one folder each inside a folder named `versions`;
// when the player asks to watch a demo recorded by another version found
// there, that version's client is started on the same window rectangle with
// a command line that plays the demo, and this client closes once the new
// one shows its window (the main loop keeps that watch). Entry points:
// find_version_client, version_client_arguments, start_version_client,
// handover_rect, hand_over_demo.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.hpp"
#include "platform/result.hpp"

namespace varlo {

inline constexpr std::string_view versions_folder_name = "versions";
inline constexpr std::string_view version_client_file = "varlo";

// The window rectangle handed on.
struct HandoverRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const HandoverRect&, const HandoverRect&) = default;
};

// The client of the version named `version`, beside the running program
// (`running_program`, links resolved): none unless the running program's
// folder sits in a folder named "versions", the version text is digit
// groups joined by dots with an optional "-p" and digits, that folder of
// `versions` holds a client file whose real folder is there too, and that
// file is not the running program itself.
std::optional<std::filesystem::path> find_version_client(std::string_view version,
                                                         const std::filesystem::path& running_program);

// "--menu" x y width height, "--handed-over", "+replays" with the replays
// flag, "+demo", the demo name as one argument.
std::vector<std::string> version_client_arguments(std::string_view demo_name, const HandoverRect& rect, bool replays);

// Starts the client in its own folder with those arguments (no shell reads
// them) and this client's environment; the failure is the system's text.
// Letting it take the foreground needs nothing under X11.
Result<ChildProcess> start_version_client(const std::filesystem::path& client, std::string_view demo_name,
                                          const HandoverRect& rect, bool replays);

// The rectangle to hand on: the one stored for the menu while a game shows
// (the game window may cover the monitor), else the window's own.
HandoverRect handover_rect(const std::optional<HandoverRect>& stored_menu_rect, bool menu_showing,
                           const HandoverRect& window_rect);

// What the `demo` command knows when it weighs a hand-over.
struct HandoverContext {
    bool handed_over = false;  // this client was itself started with "--handed-over"
    bool watching = false;     // an earlier hand-over is still starting
    std::string_view build_version;
    std::filesystem::path running_program;
    HandoverRect rect;     // from handover_rect
    bool replays = false;  // the start-up commands held `replays`
};

// A hand-over that was tried: the line to print and, when the other client
// started, its process for the watch. This client then opens nothing.
struct DemoHandover {
    std::optional<ChildProcess> started;
    std::string line;  // "opening {} in version {}..." or "can't start version {}: {}"
};

// A demo name the other client's command line cannot mistake for anything
// else: it neither starts with '+' or '-' nor holds '"', ';', "//" or a line
// break (those would turn the name into console text there).
bool name_safe_to_hand_over(std::string_view name);

// The hand-over step of `demo <name>`: none when the demo is to be opened
// here (this client was handed the demo, another hand-over is starting, the
// name is not safe to hand over, the demo has no readable header, is of this version, or its version is not
// installed beside this one).
std::optional<DemoHandover> hand_over_demo(std::string_view name, const HandoverContext& context);

}  // namespace varlo
