#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::test
{
// A host's own top-level X11 window, on a display connection of its own, and what the X server
// knows of the windows a plug-in embeds into it. X errors are tolerated, as hosts do: Xlib's
// default handler would end the process.
class X11HostWindow
{
public:
    X11HostWindow (unsigned width, unsigned height);
    ~X11HostWindow();

    X11HostWindow (const X11HostWindow&) = delete;
    X11HostWindow& operator= (const X11HostWindow&) = delete;

    bool isOpen() const noexcept { return window != 0; }
    unsigned long id() const noexcept { return window; }

    struct Child
    {
        int width = 0;
        int height = 0;
        bool mapped = false;

        bool operator== (const Child&) const = default;
    };

    std::vector<Child> children() const;

    // The plug-in talks to the X server on a thread of its own: its windows settle a moment later.
    bool waitForChildren (const std::vector<Child>& expected, int milliseconds = 3000) const;

private:
    void* display = nullptr;
    unsigned long window = 0;
};

// X errors are tolerated from here on, as hosts do (Xlib's default handler ends the process).
void tolerateXErrors();

// Sends a left click at (x, y) to the window of the given size below 'ancestor' (a plug-in's view
// embedded there), as a user's click reaches it; 'settle' runs after each event, for the plug-in to
// take it. False when there is no such window.
bool clickWindowOfSize (unsigned long ancestor, int width, int height, int x, int y,
                        const std::function<void()>& settle);
} // namespace velmora::test
