#pragma once

// What the client's main loop uses of the menus, settings and configs: the
// key binds and the console window's state for now; the frame's calls join
// as their code lands. Entry points: Binds, default_binds, ConsoleWindow.

#include <map>
#include <set>
#include <string>
#include <vector>

namespace varlo {

enum class BindMode { hold, toggle };

struct Binds {
    std::map<std::string, std::string> keys;  // key name -> command text
    std::map<std::string, BindMode> modes;     // action -> mode
    std::vector<std::string> queued;           // command texts a mode change queued
    std::map<std::string, std::set<std::string>> held;  // action -> keys holding it
};

// The client's default binds. Until the binds code lands: none.
Binds default_binds();

struct ConsoleWindow {
    bool open = false;
};

}  // namespace varlo
