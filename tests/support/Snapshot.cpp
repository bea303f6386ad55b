/*
 * Renders into software ARGB images a test can read pixel by pixel, saves them beside the test
 * executable, and answers colour questions about regions; the window helpers exist only where the
 * message loop may be run.
 */
#include "support/Snapshot.h"

namespace quenfold::testsupport
{
namespace
{
// Under a bare X server (Xvfb, no window manager) a new window meets X errors that are harmless,
// but fatal without the framework's X error handlers, which it installs only for applications.
// Mark the test process as one before the windowing system starts.
const bool markedAsApplication = []
{
    // Set only while no factory is installed, so an existing one stays; the factory returns
    // nullptr, as no application object is made.
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();
} // namespace

juce::File snapshotDirectory()
{
    auto dir = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory()
                   .getChildFile ("snapshots");
    dir.createDirectory();
    return dir;
}

juce::Image renderPainting (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background)
{
    // Sizes below 1 become 1, so a zero-sized component still gives an image; it starts cleared,
    // so a transparent background is left unfilled.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    if (! background.isTransparent())
        g.fillAll (background);
    paint (g);
    return image;
}

juce::Image renderComponent (juce::Component& component, int width, int height, juce::Colour background)
{
    component.setBounds (0, 0, width, height);
    return renderPainting (
        width, height, [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); }, background);
}

juce::File savePng (const juce::Image& image, const juce::String& name)
{
    auto file = snapshotDirectory().getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so the old snapshot is deleted first; if
    // opening fails the path is returned with nothing written.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
    {
        juce::PNGImageFormat png;
        png.writeImageToStream (image, out);
    }
    return file;
}

juce::Image snapshot (juce::Component& component, int width, int height, const juce::String& name,
                      juce::Colour background)
{
    auto image = renderComponent (component, width, height, background);
    savePng (image, name);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    if (! image.getBounds().contains (x, y))
        return juce::Colours::transparentBlack;
    return image.getPixelAt (x, y);
}

bool coloursNear (juce::Colour a, juce::Colour b, int tolerance)
{
    // With tolerance 2, red 100 against 102 passes and against 103 fails.
    const auto near = [tolerance] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q) <= tolerance; };
    return near (a.getAlpha(), b.getAlpha()) && near (a.getRed(), b.getRed()) && near (a.getGreen(), b.getGreen())
           && near (a.getBlue(), b.getBlue());
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                 const std::function<bool (juce::Colour)>& predicate)
{
    // Clipped to the image, so an area wholly outside counts nothing and areaIsUniform then holds.
    const auto clipped = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (predicate (image.getPixelAt (x, y)))
                ++count;
    return count;
}

bool areaIsUniform (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    return countPixels (image, area, [&] (juce::Colour c) { return ! coloursNear (c, colour, tolerance); }) == 0;
}

#if JUCE_MODAL_LOOPS_PERMITTED
ScopedDesktopWindow::ScopedDesktopWindow (juce::Component& c, int width, int height)
    : component (c)
{
    component.setBounds (40, 40, width, height);
    component.addToDesktop (0);
    component.setVisible (true);
    // Gives the new peer time to come up before the test uses it.
    runMessageLoopFor (30);
}

ScopedDesktopWindow::~ScopedDesktopWindow()
{
    // Removed only while still on the desktop, so a component taken off earlier is left alone.
    if (component.isOnDesktop())
        component.removeFromDesktop();
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
#endif
} // namespace quenfold::testsupport
