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
    return static_cast<::Display*> (display);
}
} // namespace

X11HostWindow::X11HostWindow (unsigned width, unsigned height)
{
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    // A server whose last client left (the plug-in's, when its last instance went) resets itself and
    // turns connections away for a moment.
    auto* d = XOpenDisplay (nullptr);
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
    XSync (d, False);
    ::Window root = 0, parent = 0;
    ::Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree (d, window, &root, &parent, &list, &count) == 0)
        return result;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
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
    while (children() != expected)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}
} // namespace velmora::test
