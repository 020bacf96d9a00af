#include "tools/x_key_repeat.hpp"

#include <X11/Xlib.h>

namespace varlo {

void turn_off_x_key_repeat() {
    if (Display* display = XOpenDisplay(nullptr)) {
        XAutoRepeatOff(display);
        XCloseDisplay(display);  // flushes the request
    }
}

}  // namespace varlo
