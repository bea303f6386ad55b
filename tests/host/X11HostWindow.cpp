/*
 * Gives tests a host-side top-level X11 window, and lets them inspect and click the windows a
 * plug-in embeds below it. The constructor opens a display connection of its own, retrying while
 * the server refuses, then creates and maps a plain window. children() and waitForChildren() poll
 * the server for that window's direct children. clickWindowOfSize opens a separate short-lived
 * connection, searches the tree below a given window for one of a given size and sends it
 * synthetic pointer events. The constructor and clickWindowOfSize install an error handler that
 * ignores X errors, because windows can vanish between two queries.
 */
#include "host/X11HostWindow.h"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace velmora::test
{
namespace
{
::Display* displayOf (void* display)
{
    // The header keeps the connection as void* so that it need not include Xlib; this casts it
    // back.
    return static_cast<::Display*> (display);
}

::Window findWindowOfSize (::Display* d, ::Window ancestor, int width, int height)
{
    ::Window root = 0, parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    // XQueryTree returns zero when it fails, for example when the window is already gone; then
    // there is no list to free.
    if (XQueryTree (d, ancestor, &root, &parent, &list, &count) == 0)
        return 0;
    // The deepest: the host's own embedding window may have the plug-in's size too.
    ::Window found = 0;
    // Each child's subtree is searched before the child itself, so a matching descendant wins over
    // a matching ancestor; the loop stops at the first match.
    for (unsigned i = 0; i < count && found == 0; ++i)
    {
        found = findWindowOfSize (d, list[i], width, height);
        XWindowAttributes attributes {};
        if (found == 0 && XGetWindowAttributes (d, list[i], &attributes) != 0 && attributes.width == width
            && attributes.height == height)
            found = list[i];
    }
    // Xlib allocates the child list, so it must be freed on every path once the query has
    // succeeded.
    if (list != nullptr)
        XFree (list);
    return found;
}
} // namespace

void tolerateXErrors()
{
    // Returning 0 lets Xlib carry on instead of exiting; the handler is process-wide and replaces
    // any earlier one.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}

X11HostWindow::X11HostWindow (unsigned width, unsigned height)
{
    tolerateXErrors();
    // A server whose last client left (the plug-in's, when its last instance went) resets itself and
    // turns connections away for a moment.
    auto* d = XOpenDisplay (nullptr);
    // Up to 100 retries, 20 ms apart, give about two seconds. If all of them fail, display stays
    // null and window stays 0, so isOpen() is false and the destructor does nothing.
    for (int attempt = 0; attempt < 100 && d == nullptr; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        d = XOpenDisplay (nullptr);
    }
    if (d == nullptr)
        return;
    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, width, height, 0, 0, 0);
    XMapWindow (d, window);
    // XSync waits until the server has created and mapped the window, so a plug-in using another
    // connection can embed into this id at once.
    XSync (d, False);
}

X11HostWindow::~X11HostWindow()
{
    if (display == nullptr)
        return;
    if (window != 0)
        XDestroyWindow (displayOf (display), window);
    XCloseDisplay (displayOf (display));
}

std::vector<X11HostWindow::Child> X11HostWindow::children() const
{
    std::vector<Child> result;
    if (! isOpen())
        return result;

    auto* d = displayOf (display);
    // Syncing first means every request already sent on this connection is done before the tree is
    // read. The plug-in's requests travel on its own connection, which is why waitForChildren
    // polls.
    XSync (d, False);
    ::Window root = 0, parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree (d, window, &root, &parent, &list, &count) == 0)
        return result;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        // A child destroyed between the query and this call makes the call fail; with the tolerant
        // handler it is simply skipped.
        if (XGetWindowAttributes (d, list[i], &attributes) != 0)
            result.push_back ({ attributes.width, attributes.height, attributes.map_state != IsUnmapped });
    }
    if (list != nullptr)
        XFree (list);
    return result;
}

bool X11HostWindow::waitForChildren (const std::vector<Child>& expected, int milliseconds) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);
    // The vectors are compared in order, so the count, order, sizes and mapped flags must all
    // match. Polling runs every 5 ms until the deadline passes.
    while (children() != expected)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

bool clickWindowOfSize (unsigned long ancestor, int width, int height, int x, int y,
                        const std::function<void()>& settle)
{
    tolerateXErrors();
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    // The ancestor itself is never a candidate; only windows below it are searched.
    const auto target = findWindowOfSize (d, ancestor, width, height);
    if (target != 0)
    {
        // Each event goes straight to the target with the given mask. XFlush pushes it out, and
        // settle gives the plug-in time to handle it before the next event is sent.
        const auto send = [&] (int type, long mask, unsigned state)
        {
            XEvent event {};
            auto& e = event.xbutton; // a motion event's fields sit at the same places
            e.type = type;
            e.send_event = True;
            e.display = d;
            e.window = target;
            e.time = CurrentTime;
            e.x = x;
            e.y = y;
            e.state = state;
            e.button = type == MotionNotify ? 0u : static_cast<unsigned> (Button1);
            e.same_screen = True;
            XSendEvent (d, target, True, mask, &event);
            XFlush (d);
            settle();
        };
        send (MotionNotify, PointerMotionMask, 0);
        send (ButtonPress, ButtonPressMask, 0);
        // The release carries Button1Mask in its state because the button is still down at that
        // moment, while the press has an empty state.
        send (ButtonRelease, ButtonReleaseMask, Button1Mask);
    }
    XCloseDisplay (d);
    // True only when a window was found; whether the events were delivered is not checked.
    return target != 0;
}
} // namespace velmora::test
