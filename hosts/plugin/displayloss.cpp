#include "hosts/plugin/displayloss.h"

// Xlib's types and JUCE's X11 window system (on the platforms that have them).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace tubeforge
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// The connection the handlers look after, its socket, and the I/O error handler that was in place before (the
// host's, or Xlib's own, which reports the error and ends the process).
::Display* guarded = nullptr;
int guardedSocket = -1;
using ioErrorHandler = int (*) (::Display*);
ioErrorHandler previousHandler = nullptr;

// Xlib's I/O error handler is one for the process: the plug-in's connection returns to Xlib (which then calls the
// connection's exit handler below); any other connection of the host is handled as before.
int onIOError (::Display* display)
{
    if (display == guarded)
        return 0;
    return previousHandler != nullptr ? previousHandler (display) : 0;
}

// Called by Xlib after the I/O error handler (JUCE's, which only reports it) instead of ending the process: the
// message thread stops waiting on the dead socket, and every later Xlib call on the connection returns at once.
void keepRunning (::Display* display, void*)
{
    if (display != guarded)
        return;
    std::fprintf (stderr, "Tubeforge 4: the connection to the display was lost; the editor cannot be shown again "
                          "until the host is restarted.\n");
    if (guardedSocket >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (guardedSocket);
    guardedSocket = -1;
    // Xlib took the connection's lock for this thread before it called the handlers, expecting the process to end:
    // it is given back, or the next thread that locks the connection (an editor's window being taken down) waits
    // for ever.
    juce::X11Symbols::getInstance()->xUnlockDisplay (display);
}
} // namespace

void surviveDisplayLoss()
{
    // The editor's window opens the display when it is shown; it is opened here already.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || display == guarded)
        return;
    // The library JUCE loaded (the exit handler is Xlib 1.7's; an older library leaves the default).
    void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;
    using setExitHandler = void (*) (::Display*, void (*) (::Display*, void*), void*);
    using setHandler = ioErrorHandler (*) (ioErrorHandler);
    auto* setExit = reinterpret_cast<setExitHandler> (dlsym (library, "XSetIOErrorExitHandler"));
    auto* set = reinterpret_cast<setHandler> (dlsym (library, "XSetIOErrorHandler"));
    if (setExit != nullptr && set != nullptr)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        guarded = display;
        guardedSocket = juce::X11Symbols::getInstance()->xConnectionNumber (display);
        setExit (display, keepRunning, nullptr);
        const auto previous = set (onIOError);
        if (previous != onIOError)
            previousHandler = previous;
    }
    dlclose (library);
}
#else
void surviveDisplayLoss() {}
#endif
} // namespace tubeforge
