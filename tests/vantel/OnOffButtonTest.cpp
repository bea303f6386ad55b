/*
 * Renders OnOffButton in both styles, both toggle states and three button states into 84 by 28
 * snapshots, then checks pixels. Accent pixels may appear only when the button is on, text extents
 * must match bold glyph measurements, and hover and press must shift brightness. horizontalExtent
 * finds the columns of matching pixels, and textWidth measures the same text in a bold font, so
 * the two are compared within 2 px.
 */
#include <gtest/gtest.h>

#include "support/Snapshot.h"
#include "vantel/Theme.h"
#include "vantel/controls/OnOffButton.h"

using quenfold::vantel::controls::OnOffButton;
namespace ts = quenfold::testsupport;

namespace
{
const juce::Colour accent { 0xfff67f2d };
const juce::Colour background { 0xff0a0d0f };

bool isAccent (juce::Colour c)
{
    // Nearly opaque, with strong red well above blue, so the accent text or outline counts and
    // grey text does not.
    return c.getAlpha() > 200 && c.getRed() > 150 && c.getRed() - c.getBlue() > 80;
}

juce::Image render (OnOffButton& button, bool on, juce::Button::ButtonState state, const juce::String& name)
{
    // Sets the toggle without notification and forces the visual state, then snapshots on the
    // shared background.
    button.setToggleState (on, juce::dontSendNotification);
    button.setState (state);
    return ts::snapshot (button, 84, 28, name, background);
}

// Horizontal extent of the pixels that match, or an empty range.
juce::Range<int> horizontalExtent (const juce::Image& image, const std::function<bool (juce::Colour)>& match)
{
    // left starts past the last column and right at -1, so right < 0 after the scan means no pixel
    // matched. The range is half-open, ending at right + 1.
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (match (image.getPixelAt (x, y)))
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    return right < 0 ? juce::Range<int>() : juce::Range<int> (left, right + 1);
}

int textWidth (const juce::String& text, float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (juce::FontOptions (height, juce::Font::bold)), text, 0.0f, 0.0f);
    // Width of the glyph bounding box including whitespace, rounded to whole pixels.
    return juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
}
} // namespace

TEST (OnOffButton, DefaultsAndDisplayText)
{
    OnOffButton button (accent);
    EXPECT_EQ (button.getName(), "OnOff");
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_EQ (button.getStyle(), 0);

    EXPECT_EQ (button.getDisplayText(), "OFF");
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getDisplayText(), "ON");
    // Custom text replaces both ON and OFF.
    button.setText ("BROAD");
    EXPECT_EQ (button.getDisplayText(), "BROAD");
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (button.getDisplayText(), "BROAD");
}

TEST (OnOffButton, PillTextInAccentWhenOnAtTheMeasuredWidth)
{
    const struct
    {
        const char* text;
        bool on;
        bool accentText;
    } cases[] = { { "", true, true }, { "", false, false }, { "BROAD", true, true }, { "BROAD", false, false } };

    for (const auto& c : cases)
    {
        OnOffButton button (accent);
        button.setText (c.text);
        const auto image =
            render (button, c.on, juce::Button::buttonNormal,
                    juce::String ("onoff-pill-") + (c.text[0] ? c.text : "empty") + (c.on ? "-on" : "-off"));

        const auto shown = button.getDisplayText();
        const auto accentPixels = horizontalExtent (image, isAccent);
        const auto lightPixels =
            horizontalExtent (image, [] (juce::Colour col) { return col.getPerceivedBrightness() > 0.35f; });
        // Off text has no accent, so it is found by brightness. Its centre should be at 42, half
        // of the 84 px width.
        const auto textPixels = c.accentText ? accentPixels : lightPixels;

        EXPECT_EQ (accentPixels.isEmpty(), ! c.accentText) << shown;
        ASSERT_FALSE (textPixels.isEmpty()) << shown;
        // Centred, 14 px bold, not scaled by the text scale.
        EXPECT_NEAR (textPixels.getLength(), textWidth (shown, 14.0f), 2) << shown;
        EXPECT_NEAR (textPixels.getStart() + textPixels.getLength() / 2.0, 42.0, 2.0) << shown;
    }
}

TEST (OnOffButton, PillOverlaysForHoverAndPress)
{
    OnOffButton button (accent);
    const auto probe = [&] (juce::Button::ButtonState state)
    { return ts::pixelAt (render (button, false, state, "onoff-pill-state-" + juce::String ((int) state)), 78, 20); };

    const auto normal = probe (juce::Button::buttonNormal);
    const auto over = probe (juce::Button::buttonOver);
    const auto down = probe (juce::Button::buttonDown);
    EXPECT_GT (over.getPerceivedBrightness(), normal.getPerceivedBrightness());
    // Down wins over hover: the dark overlay, not the light one.
    EXPECT_LT (down.getPerceivedBrightness(), normal.getPerceivedBrightness());
}

TEST (OnOffButton, BoxStyleBaseOutlineAndText)
{
    const juce::Colour base (0xff0e1217);
    const struct
    {
        juce::Button::ButtonState state;
        juce::Colour expectedBase;
    } cases[] = { { juce::Button::buttonNormal, base },
                  { juce::Button::buttonOver, base.brighter (0.08f) },
                  { juce::Button::buttonDown, base.darker (0.18f) } };

    for (const auto& c : cases)
    {
        OnOffButton button (accent);
        button.setStyle (OnOffButton::boxStyle);
        const auto image = render (button, true, c.state, "onoff-box-on-state-" + juce::String ((int) c.state));
        // Inside the frame, away from the text.
        EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 6, 14), c.expectedBase, 2)) << (int) c.state;
        // The outline is the accent when on.
        EXPECT_TRUE (ts::coloursNear (ts::pixelAt (image, 40, 0), accent, 40)) << (int) c.state;
    }

    OnOffButton off (accent);
    off.setStyle (OnOffButton::boxStyle);
    off.setText ("GATE");
    const auto image = render (off, false, juce::Button::buttonNormal, "onoff-box-off");
    EXPECT_EQ (horizontalExtent (image, isAccent).getLength(), 0);
    const auto text = horizontalExtent (image, [] (juce::Colour col)
                                        { return ts::coloursNear (col, juce::Colour (0xffa5a8ad), 30); });
    EXPECT_NEAR (text.getLength(), textWidth ("GATE", 10.5f * quenfold::vantel::textScale()), 2);
}

TEST (OnOffButton, SwatchOfEveryState)
{
    constexpr int w = 84, h = 28;
    const juce::Button::ButtonState states[] = { juce::Button::buttonNormal, juce::Button::buttonOver,
                                                 juce::Button::buttonDown };
    // Two styles times off and on give four rows, and three states give three columns, 8 px apart:
    // 284 by 152.
    juce::Image swatch (juce::Image::ARGB, 3 * (w + 8) + 8, 4 * (h + 8) + 8, true);
    juce::Graphics g (swatch);
    g.fillAll (background);

    int row = 0;
    for (const int style : { 0, 1 })
        for (const bool on : { false, true })
        {
            for (int column = 0; column < 3; ++column)
            {
                OnOffButton button (accent);
                button.setStyle (style);
                const auto image = render (button, on, states[column], "onoff-state");
                g.drawImageAt (image, 8 + column * (w + 8), 8 + row * (h + 8));
                EXPECT_EQ (horizontalExtent (image, isAccent).isEmpty(), ! on)
                    << "style " << style << " on " << on << " state " << column;
            }
            ++row;
        }

    // Every render saves under the same onoff-state name, so that leftover is deleted and only the
    // combined swatch remains.
    ts::snapshotDirectory().getChildFile ("onoff-state.png").deleteFile();
    EXPECT_TRUE (ts::savePng (swatch, "onoff-every-state").existsAsFile());
}
