#pragma once

// What the client's main loop uses of the menus, settings and configs that
// is not in its own library yet: the console window's state for now; the
// frame's calls join as their code lands. Entry point: ConsoleWindow.

namespace varlo {

struct ConsoleWindow {
    bool open = false;
};

}  // namespace varlo
