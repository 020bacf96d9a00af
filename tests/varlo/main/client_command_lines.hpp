#pragma once

// Console text typed into a whole client and run through the frame's
// game-command step with the program's own handler table, and the console
// lines that came of it: the commands' tests read what a player would see.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/varlo/harness/client_harness.hpp"
#include "varlo/commands/bind_config_commands.hpp"
#include "varlo/main/app/client_app.hpp"
#include "varlo/online/connection_commands.hpp"
#include "varlo/commands/menu_window_commands.hpp"

namespace varlo::testing {

class TypedCommands {
public:
    explicit TypedCommands(ClientApp& app) : app_(app) {
        add_connection_commands(handlers);
        add_bind_config_commands(handlers);
        add_menu_window_commands(handlers);
    }

    // The lines printed while the text ran.
    std::vector<std::string> run(std::string_view text) {
        const std::size_t before = app_.console.output_lines.size();
        for (GameCommand& command : execute_text(app_.console, text, app_.frame_start)) {
            app_.commands.push_back(std::move(command));
        }
        run_game_commands(app_, handlers);
        const std::vector<std::string> lines = console_lines(app_);
        return {lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()};
    }

    GameCommandHandlers handlers;

private:
    ClientApp& app_;
};

}  // namespace varlo::testing
