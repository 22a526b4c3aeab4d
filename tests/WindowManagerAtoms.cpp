#include <X11/Xlib.h>

// A bare virtual display runs no window manager, so atoms that a window
// manager normally creates do not exist and JUCE would use atom 0 for them.
// Creating them on a connection held open for the whole run (so the server
// does not reset) gives the editor the display a desktop would.
void* holdWindowManagerAtoms()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return nullptr;

    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                            "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN" };
    for (const char* name : names)
        XInternAtom (display, name, False);
    XSync (display, False);
    return display;
}

void releaseWindowManagerAtoms (void* holder)
{
    if (holder != nullptr)
        XCloseDisplay (static_cast<Display*> (holder));
}
