#pragma once

// Renders components and paint routines into images for tests, writes them as PNG files under
// the build tree (tests/snapshots/ beside the test executable) for a person to look at, and
// probes their pixels.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace quenfold::testsupport
{
// The folder the PNG files go to; created on first use.
juce::File snapshotDirectory();

// Sizes the component to width x height at (0, 0) and paints it with its children into an ARGB
// image over the given background (transparent by default). No window is needed.
juce::Image renderComponent (juce::Component& component, int width, int height,
                             juce::Colour background = juce::Colours::transparentBlack);

// Runs a paint routine into a fresh width x height ARGB image over the background.
juce::Image renderPainting (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background = juce::Colours::transparentBlack);

// Writes the image as <snapshotDirectory>/<name>.png and returns the file.
juce::File savePng (const juce::Image& image, const juce::String& name);

// renderComponent followed by savePng.
juce::Image snapshot (juce::Component& component, int width, int height, const juce::String& name,
                      juce::Colour background = juce::Colours::transparentBlack);

// Colour at a pixel (not premultiplied); transparent black outside the image.
juce::Colour pixelAt (const juce::Image& image, int x, int y);

// True when every channel of a and b (alpha included) differs by at most tolerance.
bool coloursNear (juce::Colour a, juce::Colour b, int tolerance = 2);

// How many pixels inside the area satisfy the predicate.
int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                 const std::function<bool (juce::Colour)>& predicate);

// True when no pixel in the area differs from the colour (tolerance as in coloursNear).
bool areaIsUniform (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 0);

// Only where the framework lets tests run the message loop (not in the plug-in's own runtime).
#if JUCE_MODAL_LOOPS_PERMITTED
// Puts a component on the desktop (a real window, under Xvfb in the test run) for the lifetime of
// this object, for tests that need a peer: keyboard focus, text editors, mouse input sources.
class ScopedDesktopWindow
{
public:
    ScopedDesktopWindow (juce::Component& component, int width, int height);
    ~ScopedDesktopWindow();

private:
    juce::Component& component;
    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopWindow)
};

// Lets the message loop run for the given time (timers, async updates).
void runMessageLoopFor (int milliseconds);
#endif
} // namespace quenfold::testsupport
