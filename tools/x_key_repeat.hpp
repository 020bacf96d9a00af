#pragma once

// Turns the X server's key auto-repeat off for the whole display (each
// window test has its own Xvfb). Apart from the probe's own code because
// Xlib's macros (Status, KeyPress, Window) clash with our names.

namespace varlo {

void turn_off_x_key_repeat();

}  // namespace varlo
