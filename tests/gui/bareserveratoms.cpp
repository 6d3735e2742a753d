// A bare virtual X server has no window manager, so the atoms of the window-manager protocols that JUCE looks up
// without creating them (WM_PROTOCOLS, WM_STATE, ...) do not exist yet; JUCE then writes and reads property 0 and Xlib
// aborts the program. They are created here, before JUCE connects, and this connection stays open so that the server
// does not reset and forget them. (Xlib's macros stay in this file.)
#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
struct bareServerAtoms
{
    bareServerAtoms()
    {
        if (auto* display = XOpenDisplay (nullptr))
            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                      "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                      "_NET_WM_STATE_HIDDEN" })
                XInternAtom (display, name, False);
    }
};

const bareServerAtoms atomsBeforeJuce;
} // namespace
