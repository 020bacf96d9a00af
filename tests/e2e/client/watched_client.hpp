#pragma once

// The client as the screen tests run it under their X server: a home of its
// own, its autoexec.cfg watched so that later commands and captures are
// given by appending to it; started as by the launcher, sound through SDL's
// dummy driver, Mesa's shaders from the build's shared cache; its backend
// the local test backend when one is given, else a loopback port that
// refuses. When it ends, its captures are copied to the folder
// VARLO_KEEP_CAPTURES names, for a developer to look at.
//
// Entry points: WatchedClient (start, saved, capture_after, click_at),
// in_menu_window, run_xdotool, focus_client.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/client_process.hpp"
#include "tests/support/temp_folder.hpp"
#include "tests/support/test_backend_program.hpp"

namespace varlo::test {

// True when xdotool ran the arguments and succeeded.
bool run_xdotool(const std::string& arguments);

// Keyboard focus goes to the client's window by hand: there is no window
// manager. The title carries the frame rate after the first second.
extern const std::string focus_client;

// The arguments after the options that open a 1280 x 720 window at the top
// left.
std::vector<std::string> in_menu_window(std::initializer_list<std::string_view> rest);
std::vector<std::string> in_menu_window(const std::vector<std::string>& rest);

class WatchedClient {
public:
    // Not started yet: its data folder can be filled first. The autoexec
    // starts with `first_lines`.
    explicit WatchedClient(std::string_view first_lines = "// watched\n");
    ~WatchedClient();
    WatchedClient(const WatchedClient&) = delete;
    WatchedClient& operator=(const WatchedClient&) = delete;

    void start(std::vector<std::string> arguments);
    void start(std::vector<std::string> arguments, const TestBackendProgram& backend);

    std::filesystem::path data() const { return home / ".varlo"; }
    std::filesystem::path autoexec() const { return data() / "cfg/autoexec.cfg"; }
    std::filesystem::path png(std::string_view name) const;
    // True once the client says the capture of that name is saved.
    bool saved(std::string_view name);
    // Runs the commands, then captures a few frames later, once what they
    // opened is drawn; true once the capture is saved.
    bool capture_after(std::string_view commands, std::string_view name);
    // A click as a player gives it, each step seen by the client's frames
    // before the next: the pointer moved over the spot (window
    // coordinates), the button pressed, then released. A capture round trip
    // proves the frames have run.
    void click_at(int x, int y, std::string_view tag);

    testing::TempFolder home;
    std::optional<ClientProcess> client;
};

}  // namespace varlo::test
