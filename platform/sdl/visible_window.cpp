#include "platform/sdl/window.hpp"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

// Last: Xlib defines macros (Status, None, Success) that our headers would trip on.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace varlo {

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

template <typename T>
struct XFreer {
    void operator()(T* data) const { XFree(data); }
};

std::optional<std::uint32_t> window_pid(Display* display, ::Window window, Atom pid_atom) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left,
                           &raw) != Success) {
        return std::nullopt;
    }
    const std::unique_ptr<unsigned char, XFreer<unsigned char>> data(raw);
    if (data == nullptr || type != XA_CARDINAL || format != 32 || count != 1) return std::nullopt;
    // Xlib hands 32-bit items over as longs.
    long value = 0;
    std::memcpy(&value, data.get(), sizeof value);
    return static_cast<std::uint32_t>(value);
}

bool is_viewable(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::vector<::Window> children_of(Display* display, ::Window parent) {
    ::Window root = 0;
    ::Window up = 0;
    ::Window* raw = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &raw, &count) == 0) return {};
    const std::unique_ptr<::Window, XFreer<::Window>> children(raw);
    return std::vector<::Window>(raw, raw + count);
}

// The pid property is read first, one round trip a window: a window of
// another process is passed over without more, and only a window without
// one (a window manager's frame) is looked into.
bool display_shows(Display* display, Atom pid_atom, std::uint32_t pid) {
    for (const ::Window top : children_of(display, DefaultRootWindow(display))) {
        const std::optional<std::uint32_t> owner = window_pid(display, top, pid_atom);
        if (owner == pid && is_viewable(display, top)) return true;
        if (owner || !is_viewable(display, top)) continue;  // an unmapped frame hides its client
        for (const ::Window client : children_of(display, top)) {
            if (window_pid(display, client, pid_atom) == pid && is_viewable(display, client)) return true;
        }
    }
    return false;
}

// A window can vanish between the listing and the look at it; Xlib's own
// handler would end the program for that. The failed call's answer
// (nothing viewable, no pid) is the right one for a window that is gone.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The connection the checks keep: on a loaded machine a fresh one took
// 60-180 ms and some were refused, a tree walk on a kept one 0.03 ms.
// Opened at the first check, and tried again at the next one while it
// could not be opened; with it the pid property's atom, once some client
// made it.
struct KeptDisplay {
    std::unique_ptr<Display, DisplayCloser> display;
    Atom pid_atom = None;
};
KeptDisplay& kept_display() {
    static KeptDisplay kept;
    return kept;
}

}  // namespace

bool process_has_visible_window(std::uint32_t pid) {
    KeptDisplay& kept = kept_display();
    if (kept.display == nullptr) kept.display.reset(XOpenDisplay(nullptr));
    if (kept.display == nullptr) return false;  // no X display: nothing can be shown
    if (kept.pid_atom == None) kept.pid_atom = XInternAtom(kept.display.get(), "_NET_WM_PID", True);
    if (kept.pid_atom == None) return false;  // no client ever set one
    // Every call of the walk waits for its reply, so its errors have all
    // reached the handler when it returns.
    const auto previous_handler = XSetErrorHandler(&ignore_x_error);
    const bool shown = display_shows(kept.display.get(), kept.pid_atom, pid);
    XSetErrorHandler(previous_handler);
    return shown;
}

}  // namespace varlo
