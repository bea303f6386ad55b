/*
 * Paints one or two stacked labels, each under a row of three dots. The upper part shows the
 * channel text. The lower half, shown only while the band is visible, shows the band text with a
 * different dot style. The setters trim input, fall back to default text when the result is empty,
 * and repaint only when the stored value changes. The component takes no mouse clicks.
 */
#include "vantel/controls/ActiveTargetReadout.h"

#include "vantel/Theme.h"

namespace quenfold::vantel::controls
{
namespace
{
enum class DotStyle
{
    channel,
    band
};

void paintDotRow (juce::Graphics& g, juce::Rectangle<float> area, DotStyle style)
{
    const auto accent = colourForId (16);
    for (int i = 0; i < 3; ++i)
    {
        // The three 5-pixel dots are 10 px apart, starting 12 px left of the area's centre. For
        // example, an area 100 wide at x 0 places them at x 38, 48 and 58.
        const juce::Rectangle<float> dot (area.getX() + area.getWidth() / 2.0f + 10.0f * static_cast<float> (i) - 12.0f,
                                          area.getCentreY() - 2.0f, 5.0f, 5.0f);
        if (style == DotStyle::channel)
        {
            g.setColour (accent);
            // The channel style fills all three dots and stretches the middle one to 9 px tall,
            // raised by 2 px. The band style fills the first dot and outlines the other two.
            g.fillEllipse (i == 1 ? dot.withY (dot.getY() - 2.0f).withHeight (9.0f) : dot);
        }
        else if (i == 0)
        {
            g.setColour (accent);
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (colours().textSecondary.withAlpha (0.75f));
            g.drawEllipse (dot, 1.1f);
        }
    }
}

void paintPart (juce::Graphics& g, juce::Rectangle<int> part, DotStyle style, const juce::String& text,
                float fontHeight)
{
    // The dots take up to 18 px at the top, and the text goes in the rest on a single line.
    const int dotsHeight = juce::jmin (part.getHeight(), 18);
    paintDotRow (g, part.withHeight (dotsHeight).toFloat(), style);
    g.setColour (colours().textPrimary.withAlpha (0.92f));
    g.setFont (juce::Font (juce::FontOptions (fontHeight)));
    g.drawFittedText (text, part.withTrimmedTop (dotsHeight), juce::Justification::centredTop, 1);
}

// Returns whether the stored text changed. For example, "  Mid " stores "Mid", and an empty text
// after "Mid" stores the fallback.
bool updateText (juce::String& stored, const juce::String& text, const char* fallback)
{
    auto trimmed = text.trim();
    if (trimmed.isEmpty())
        trimmed = fallback;
    if (trimmed == stored)
        return false;
    stored = trimmed;
    return true;
}
} // namespace

ActiveTargetReadout::ActiveTargetReadout()
{
    // Neither the component nor its children take clicks, so clicks reach what lies beneath.
    setInterceptsMouseClicks (false, false);
}

ActiveTargetReadout::~ActiveTargetReadout() = default;

void ActiveTargetReadout::setChannelText (const juce::String& text)
{
    if (updateText (channelText, text, "Stereo"))
        repaint();
}

void ActiveTargetReadout::setBandText (const juce::String& text)
{
    if (updateText (bandText, text, "Low Band"))
        repaint();
}

void ActiveTargetReadout::setBandVisible (bool shouldBeVisible)
{
    if (bandVisible == shouldBeVisible)
        return;
    bandVisible = shouldBeVisible;
    repaint();
}

void ActiveTargetReadout::paint (juce::Graphics& g)
{
    auto bounds = getLocalBounds();
    // With the band visible, the channel gets the top half (rounded down) and the band gets the
    // rest. Otherwise the channel fills the whole area.
    const auto upper = bandVisible ? bounds.removeFromTop (bounds.getHeight() / 2) : bounds;
    paintPart (g, upper, DotStyle::channel, channelText, 12.5f * textScale());
    if (bandVisible)
        paintPart (g, bounds, DotStyle::band, bandText, 12.0f * textScale());
}
} // namespace quenfold::vantel::controls
