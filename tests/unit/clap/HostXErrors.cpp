// A host's X error handler for the in-process window tests, kept apart from the test code: the
// X11 declarations clash with GoogleTest's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::test
{
// Like a host, stay alive through X errors: Xlib's default handler ends the process, and a server
// without a window manager refuses some of the framework's window hints.
void tolerateXErrors()
{
    // The window system loads the X11 functions; until then the handler would be set on nothing.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
}
} // namespace velmora::test
