#pragma once

// What the settings screen keeps between frames (one SettingsView in the
// game menu, another in the escape menu) and what it is handed about the
// key binds each frame (BindsData). Plain records.
// Entry points: SettingsView, BindsData.

#include <optional>
#include <string>
#include <vector>

#include "varlo/binds/binds.hpp"

namespace varlo {

struct SettingsView {
    std::vector<std::string> saved_configs;     // names without ".cfg", ascending byte order
    std::string search;                         // the search field's text
    std::string previous_query;                 // the query of the last frame drawn
    std::optional<std::string> capturing_bind;  // the command waiting for a key
    std::optional<std::string> section_jump;    // the id of the section to scroll to
    std::string config_name;                    // the "save as" field's text
    std::string new_bind;                       // the new-bind field's text
};

// The client's binds and the name of the key, button or wheel direction
// pressed this frame, for the binds section.
struct BindsData {
    const Binds* binds = nullptr;
    std::optional<std::string> pressed_key;
};

}  // namespace varlo
