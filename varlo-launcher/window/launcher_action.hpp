#pragma once

// What one frame of the launcher window asks it to do: the panels and the
// prompt's dispatcher leave at most one a frame (a later one in the frame
// replaces an earlier one), and the frame carries it out after the UI.
// Entry point: LauncherAction.

#include <string>
#include <variant>

#include "common/tagged_variant.hpp"
#include "varlo-launcher/backend/release_list.hpp"
#include "varlo-launcher/panel_cfg.hpp"

namespace varlo {

struct LauncherActionKinds {
    // Start the game client for the target.
    struct Launch {
        LaunchTarget target = LaunchTarget::game;
        friend bool operator==(const Launch&, const Launch&) = default;
    };
    // Start the server app, a second launcher process.
    struct OpenServerApp {
        friend bool operator==(const OpenServerApp&, const OpenServerApp&) = default;
    };
    // Put a desktop shortcut for the target.
    struct MakeShortcut {
        LaunchTarget target = LaunchTarget::game;
        friend bool operator==(const MakeShortcut&, const MakeShortcut&) = default;
    };
    // Download and install the release.
    struct Install {
        Release release;
        friend bool operator==(const Install&, const Install&) = default;
    };
    struct CheckForUpdates {
        friend bool operator==(const CheckForUpdates&, const CheckForUpdates&) = default;
    };
    struct Quit {
        friend bool operator==(const Quit&, const Quit&) = default;
    };
    // A line entered at the prompt, as typed; the dispatcher reads it.
    struct Command {
        std::string text;
        friend bool operator==(const Command&, const Command&) = default;
    };
    using Value = std::variant<Launch, OpenServerApp, MakeShortcut, Install, CheckForUpdates, Quit, Command>;
};
using LauncherAction = TaggedVariant<LauncherActionKinds>;

}  // namespace varlo
