#pragma once

// The one table from SDL's scancodes (physical key positions, read as a US
// layout) to Windows virtual-key codes, which is how the rest of the program
// names keys. Left and right Shift, Ctrl and Alt share 16, 17 and 18; the key
// left of 1 is 192. Entry point: virtual_key_of_scancode.

#include <cstdint>
#include <optional>

namespace varlo {

// The virtual-key code of an SDL scancode (an SDL_Scancode value), or none
// for a key the program does not name.
std::optional<std::uint16_t> virtual_key_of_scancode(int scancode);

}  // namespace varlo
